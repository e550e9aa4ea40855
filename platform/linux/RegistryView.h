// The registry views of 64-bit Windows over a .reg file.
//
// On 64-bit Windows a 32-bit program (the library's real build) that opens a key
// below HKEY_LOCAL_MACHINE\SOFTWARE reads the 32-bit view, which is stored under
// SOFTWARE\WOW6432Node; a 64-bit program asks for that view with KEY_WOW64_32KEY. A
// .reg export of a 64-bit machine therefore holds the 32-bit program's keys under
// SOFTWARE\WOW6432Node\..., while an export of 32-bit Windows (one view) and a file
// written by hand hold them as SOFTWARE\... .
#ifndef TEVDS_PLATFORM_LINUX_REGISTRYVIEW_H_
#define TEVDS_PLATFORM_LINUX_REGISTRYVIEW_H_

#include <string>

#include "platform/Platform.h"
#include "platform/linux/RegFileParser.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

// The key that opening the upper-cased `path` with `access` finds in `keys`, or
// RegistryTree::None; its path in *found. With KEY_WOW64_32KEY a path below
// SOFTWARE\ is the key of the same name below SOFTWARE\WOW6432NODE\ when the file
// holds one, else the path as it stands. Without it (the view of a 64-bit program, or
// KEY_WOW64_64KEY) the path stands as it is.
size_t FindKeyInView(const RegistryTree& keys, const std::wstring& path, REGSAM access,
                     std::wstring* found);

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_REGISTRYVIEW_H_
