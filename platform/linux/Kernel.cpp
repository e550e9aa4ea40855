#include <errno.h>

#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/CurrentThread.h"
#include "platform/linux/EventObject.h"
#include "platform/linux/HandleTable.h"
#include "platform/linux/ThreadObject.h"

using tevds_platform::EventObject;
using tevds_platform::HandleTable;
using tevds_platform::KernelObject;
using tevds_platform::ThreadObject;

namespace {

typedef std::vector<std::shared_ptr<KernelObject>> Objects;

BOOL FailInvalidHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Needs the kernel lock.
template <typename Object>
Object* FindAs(HANDLE handle) {
  return dynamic_cast<Object*>(HandleTable::Instance().Find(handle).get());
}

// Needs the kernel lock. For "any" the lowest signalled index, for "all" 0 when
// every object is signalled; -1 when the wait is not satisfied yet.
int SatisfiedIndex(const Objects& objects, bool all) {
  for (size_t i = 0; i < objects.size(); ++i) {
    const bool signalled = objects[i]->IsSignalled();
    if (!all && signalled) return static_cast<int>(i);
    if (all && !signalled) return -1;
  }
  return all ? 0 : -1;
}

// Needs the kernel lock. Applies the side effects of the satisfied wait: only the
// object that satisfied a wait for any is acquired.
void AcquireSatisfied(const Objects& objects, bool all, int index) {
  if (!all) {
    objects[static_cast<size_t>(index)]->Acquire();
    return;
  }
  for (const auto& object : objects) object->Acquire();
}

// Holds the lock from resolving the handles to acquiring the objects, so that the
// objects are seen in one consistent state; the references in `objects` keep them
// alive if their handles are closed meanwhile.
DWORD WaitForObjects(const HANDLE* handles, size_t count, bool all, DWORD milliseconds) {
  const bool bounded = milliseconds != INFINITE;
  const auto deadline = HandleTable::Clock::now() + std::chrono::milliseconds(milliseconds);
  HandleTable& table = HandleTable::Instance();
  Objects objects;
  objects.reserve(count);
  std::unique_lock<std::mutex> lock(table.Lock());
  for (size_t i = 0; i < count; ++i) {
    objects.push_back(table.Find(handles[i]));
    if (!objects.back()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  bool timedOut = false;
  for (;;) {
    const int index = SatisfiedIndex(objects, all);
    if (index >= 0) {
      AcquireSatisfied(objects, all, index);
      return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }
    if (timedOut) return WAIT_TIMEOUT;
    // After the last sleep the objects are looked at once more: a signal may have
    // come with the deadline.
    timedOut = milliseconds == 0 || !table.Sleep(&lock, bounded, deadline);
  }
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The handle table's entry is allocated too; either failing is a failed creation,
  // as on Windows, never an exception.
  try {
    std::shared_ptr<KernelObject> event =
        std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    std::lock_guard<std::mutex> lock(HandleTable::Instance().Lock());
    return HandleTable::Instance().Add(std::move(event));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL SetEvent(HANDLE event) {
  HandleTable& table = HandleTable::Instance();
  std::lock_guard<std::mutex> lock(table.Lock());
  EventObject* object = FindAs<EventObject>(event);
  if (object == nullptr) return FailInvalidHandle();
  object->Set();
  table.NotifyAll();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::lock_guard<std::mutex> lock(HandleTable::Instance().Lock());
  EventObject* object = FindAs<EventObject>(event);
  if (object == nullptr) return FailInvalidHandle();
  object->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForObjects(&handle, 1, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitForObjects(handles, count, waitAll != FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  std::lock_guard<std::mutex> lock(HandleTable::Instance().Lock());
  object = HandleTable::Instance().Remove(handle);
  return object ? TRUE : FailInvalidHandle();
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start)(void*), void* argument,
                         unsigned flags, unsigned* threadId) {
  if (start == nullptr) {
    errno = EINVAL;
    return 0;
  }
  HandleTable& table = HandleTable::Instance();
  HANDLE handle = nullptr;
  std::shared_ptr<ThreadObject> thread;
  try {
    const DWORD suspendCount = (flags & CREATE_SUSPENDED) != 0 ? 1 : 0;
    thread = std::make_shared<ThreadObject>(start, argument, suspendCount,
                                            tevds_platform::NewThreadId());
    {
      std::lock_guard<std::mutex> lock(table.Lock());
      handle = table.Add(thread);
    }
    std::thread(ThreadObject::Run, thread).detach();
  } catch (const std::exception&) {
    if (handle != nullptr) {
      std::lock_guard<std::mutex> lock(table.Lock());
      table.Remove(handle);
    }
    errno = EAGAIN;
    return 0;
  }
  if (threadId != nullptr) *threadId = thread->Id();
  return reinterpret_cast<uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE thread) {
  HandleTable& table = HandleTable::Instance();
  std::lock_guard<std::mutex> lock(table.Lock());
  ThreadObject* object = FindAs<ThreadObject>(thread);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  const DWORD previous = object->Resume();
  if (previous == 1) table.NotifyAll();
  return previous;
}

DWORD GetCurrentThreadId() { return tevds_platform::CurrentThreadId(); }
