// The Win32 kernel, registry, system-information, code-page and C runtime subset
// that the library calls, implemented for Linux with the documented Windows
// semantics. Include it through platform/Platform.h, never directly.
//
// Types keep their Windows widths: DWORD, LONG and ULONG are 32 bits here as on
// Windows (not the 64-bit `long` of Linux). Text is wchar_t, which is UTF-32 here.
//
// Every function is thread safe. Handles are process-wide and may be used, waited on
// and closed from any thread; a handle that is closed while another thread waits on
// it keeps the object alive until that wait returns, as on Windows.
#ifndef TEVDS_PLATFORM_LINUX_WIN32_H_
#define TEVDS_PLATFORM_LINUX_WIN32_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <string>
#include <vector>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef unsigned int UINT;
typedef uintptr_t ULONG_PTR;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* LPCCH;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Calling-convention markers; meaningful on 32-bit Windows only.
#define WINAPI
#define STDMETHODCALLTYPE

// Errors.

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_BADDB 1009L

// The calling thread's last-error code, as set by the functions below on failure.
DWORD GetLastError();
void SetLastError(DWORD error);

// Kernel objects: events, threads, waits.

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define CREATE_SUSPENDED 0x00000004u

// Creates an unnamed event. A manual-reset event stays signalled until ResetEvent;
// an auto-reset event releases exactly one waiter and then resets itself. Returns
// the handle, or null on failure (GetLastError tells why). `attributes` is ignored;
// `name` must be null (named events are not supported: ERROR_INVALID_PARAMETER).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
// Signal or reset an event. FALSE (ERROR_INVALID_HANDLE) for a handle that is null,
// closed, or not an event.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits until `handle` is signalled or `milliseconds` have passed (INFINITE: no
// limit; 0: test and return at once). Events and thread handles (signalled when the
// thread has ended) can be waited on. Returns WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED for a null, closed or unknown handle (ERROR_INVALID_HANDLE).
// A successful wait on an auto-reset event resets it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for any (waitAll FALSE) or all (waitAll TRUE) of `count` handles. For "any"
// returns WAIT_OBJECT_0 + i, where i is the lowest index signalled; only that object
// is acquired (an auto-reset event at a higher index keeps its signal). WAIT_TIMEOUT
// on time-out; WAIT_FAILED when count is 0 or above MAXIMUM_WAIT_OBJECTS or any
// handle is invalid. A null `handles` is outside the contract (Windows crashes); here
// it gives WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Closes a handle. The object lives on while a thread still runs or waits on it.
// FALSE (ERROR_INVALID_HANDLE) for a null or already closed handle.
BOOL CloseHandle(HANDLE handle);

// The C runtime's thread creation. Creates a thread that runs `start(argument)`;
// with CREATE_SUSPENDED in `flags` it does not run until ResumeThread. Returns the
// thread's handle as an integer (0 on failure) and its id through `threadId` when
// that is not null. `security` and `stackSize` are accepted and ignored (0 means the
// default stack). The handle must be closed with CloseHandle.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* start)(void*),
                         void* argument, unsigned flags, unsigned* threadId);
// Decrements the suspend count of a thread; at 0 the thread runs. Returns the
// previous suspend count, or (DWORD)-1 for an invalid handle.
DWORD ResumeThread(HANDLE thread);
DWORD GetCurrentThreadId();

// Critical sections (recursive, like their Windows namesakes).

typedef struct _RTL_CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// Interlocked 32-bit arithmetic; each returns the resulting value.
LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);

// Registry (read only), over a file in the .reg export format.
//
// The values of HKEY_LOCAL_MACHINE are read from the file named by the environment
// variable TEVDS_REGISTRY_FILE, or /etc/tevds/registry.reg when it is not set. The
// file is in the format regedit exports ("Windows Registry Editor Version 5.00" or
// "REGEDIT4" as first line, UTF-16LE with BOM or UTF-8): [HKEY_LOCAL_MACHINE\...] key
// lines, "name"="text" (REG_SZ, with \\ and \" escapes), "name"=dword:0000000a
// (REG_DWORD), "name"=hex:.. (REG_BINARY), hex(2): (REG_EXPAND_SZ), hex(7):
// (REG_MULTI_SZ), hex(b): (REG_QWORD) and hex(N): for any other type N, @= for a key's
// default value, ';' comments, blank lines and '\' continuation lines. [-KEY] and
// "name"=- delete. Key and value names compare case-insensitively. Keys under other
// roots are parsed and ignored.
//
// Keys below SOFTWARE\WOW6432Node\ are the 32-bit view of 64-bit Windows: opened with
// KEY_WOW64_32KEY, SOFTWARE\X is SOFTWARE\WOW6432Node\X when the file holds that key,
// else SOFTWARE\X (a file of 32-bit Windows, which has one view). Without it a path
// is read as it stands, as a 64-bit program reads its own view.
//
// The file is read at every RegOpenKeyExW, and parsed again whenever it has changed
// (or another file is named; see TevRegFileLoads): the opened key is a snapshot of
// the key's values at that moment. A missing file is an empty registry. A file that
// cannot be parsed makes RegOpenKeyExW fail with ERROR_BADDB. Memory and parsing
// time are linear in the file's length, however deep its keys.

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define KEY_QUERY_VALUE 0x0001u
#define KEY_READ 0x20019u
// The registry views of 64-bit Windows, combined with the access rights.
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Opens `subKey` under `root` (only HKEY_LOCAL_MACHINE, or a key opened by this
// function). ERROR_SUCCESS and the key in *result; ERROR_FILE_NOT_FOUND when the key
// does not exist; ERROR_BADDB when the file cannot be parsed; ERROR_INVALID_HANDLE for
// another root; ERROR_INVALID_PARAMETER for a null `result`. `options` and the rights
// in `access` are accepted and not checked; its view flag chooses the view.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Reads a value of an opened key (null or empty `name`: the default value). `type`,
// `data` and `size` may each be null. *size is the buffer size in bytes on entry and
// the data size on return. With a null `data` only the type and size are reported.
// A buffer that is too small gives ERROR_MORE_DATA with the size needed. Text types
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are delivered as wchar_t units with their
// terminating NULs, the size counting bytes of wchar_t. ERROR_FILE_NOT_FOUND when the
// value does not exist; `reserved` must be null (ERROR_INVALID_PARAMETER).
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegCloseKey(HKEY key);

// Checks that the .reg file at `path` can be parsed. On failure returns false and
// describes the first problem in *error ("line 7: ..."), when `error` is not null.
// (Not a Win32 function: for tools that want to report a bad settings file.)
bool TevRegCheckFile(const char* path, std::string* error);
// How often RegOpenKeyExW and RegQueryValueExW have read and parsed the registry file
// since the process started: the file is parsed again only when it changed (another
// file, size or time), or when it changed within seconds before it was last read.
// (Not a Win32 function: for diagnostics and tests.)
unsigned long TevRegFileLoads();

// One value of HKEY_LOCAL_MACHINE that a .reg file holds once it is read to its end.
struct TevRegFileValue {
  std::wstring key;        // the key's path below HKEY_LOCAL_MACHINE, as written
  std::wstring name;       // the value's name, as written (empty: the default value)
  DWORD type;              // REG_SZ, REG_DWORD, ...
  std::vector<BYTE> data;  // as RegQueryValueExW delivers it
  std::wstring written;    // the data as the file writes it, after the '='
  size_t line;             // the line that set it
};

// Lists the values the .reg file at `path` holds in the end (a value set twice or
// deleted later counts once or not at all), in the order of the lines that set
// them. False, with the problem in *error, as TevRegCheckFile. (Not a Win32
// function: for tools that show where each setting comes from.)
bool TevRegListFile(const char* path, std::vector<TevRegFileValue>* values, std::string* error);

// System information.

typedef enum _COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS = 0,
  ComputerNameDnsHostname = 1,
  ComputerNameDnsDomain = 2,
  ComputerNameDnsFullyQualified = 3,
} COMPUTER_NAME_FORMAT;

// Only ComputerNameDnsHostname is supported: the host name up to its first dot,
// decoded from UTF-8. With a null `buffer` or a *size too small: FALSE,
// ERROR_MORE_DATA, and *size set to the characters needed including the NUL. On
// success: TRUE and *size set to the characters copied, excluding the NUL. Another
// format gives FALSE with ERROR_INVALID_PARAMETER.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);

// Debug output.
//
// On Windows the text goes to the debugger (or a listener such as DebugView). Here
// it goes where the host's set-up says: the value "Output" (REG_SZ) of
// HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics (platform/HostSetupKeys.h) is
// "stderr" or "debugger" (standard error), "syslog" (the system log, priority
// LOG_WARNING), or anything else (by default "off": nowhere). The setting is read
// at each call; callers keep their own calls for what goes wrong, so that nothing is
// spent when all is well. Each text is written whole, with a line end added when it
// has none.
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);

// Code pages (UTF-8 only).

#define CP_UTF8 65001u

// Converts wide text to UTF-8. `count` is the number of wide characters, or -1 for a
// NUL-terminated text (the NUL is then converted too and counted). With `bytes` 0
// returns the size needed; otherwise the bytes written, or 0 when the buffer is too
// small (ERROR_INSUFFICIENT_BUFFER). Characters that are not valid code points become
// U+FFFD. Only CP_UTF8 is supported (ERROR_INVALID_PARAMETER otherwise), with flags 0
// (ERROR_INVALID_FLAGS otherwise, as Windows gives for flags that UTF-8 does not take;
// its WC_ERR_INVALID_CHARS / MB_ERR_INVALID_CHARS are not implemented here);
// `defaultChar` and `usedDefault` must be null for CP_UTF8, as on Windows.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int count, LPSTR utf8, int bytes,
                        LPCCH defaultChar, LPBOOL usedDefault);
// Converts UTF-8 to wide text, with the same conventions; invalid sequences become
// U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH utf8, int bytes, LPWSTR wide, int count);

// C runtime extras.

// Leading white space, an optional sign, then decimal digits; 0 when there are none.
long _wtol(const wchar_t* text);

#endif  // TEVDS_PLATFORM_LINUX_WIN32_H_
