// What the Win32 adapter's opens ask for, by path (win32_file_system.cpp) and by name
// (win32_nodes.cpp, through KERNEL32's handle calls and the ntdll entry points of
// win32_ntdll.h).
#pragma once

#include <windows.h>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// The access an open asks for: reading attributes comes with every open, the rest as `access`
// says. Shared by opening by path and by name, so the two ask for the same.
inline ACCESS_MASK node_access_mask(std::uint32_t access) {
  ACCESS_MASK mask = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (access & kAccessWriteAttributes) mask |= FILE_WRITE_ATTRIBUTES;
  if (access & kAccessDelete) mask |= DELETE;
  if (access & kAccessList) mask |= FILE_LIST_DIRECTORY;
  if (access & kAccessCreateSubdirectory) mask |= FILE_ADD_SUBDIRECTORY;
  return mask;
}

// Every open shares reading, writing and deleting.
inline constexpr ULONG kNodeShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace tarn::fsutil
