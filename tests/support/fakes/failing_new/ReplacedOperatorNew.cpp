// The global operator new and delete of a test program that uses AllocationFailure.
// Every form allocates with malloc and frees with free, so that each block is freed
// by the function family that made it, whichever library allocated it, also under
// the sanitizers (which check that pairing). The aligned forms stay the library's
// own; they allocate and free through their own pair.
#include <stdlib.h>

#include <new>

#include "tests/support/fakes/AllocationFailure.h"

namespace {

void* Allocate(std::size_t size) noexcept {
  if (AllocationFailure::ShouldFail()) return nullptr;
  return malloc(size == 0 ? 1 : size);
}

const bool marked = (AllocationFailure::MarkReplaced(), true);

}  // namespace

void* operator new(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* memory) noexcept { free(memory); }

void operator delete[](void* memory) noexcept { free(memory); }

void operator delete(void* memory, std::size_t) noexcept { free(memory); }

void operator delete[](void* memory, std::size_t) noexcept { free(memory); }

void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }

void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }
