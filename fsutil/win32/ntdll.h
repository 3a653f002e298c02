// The few ntdll entry points that the Win32 file-system adapter needs and KERNEL32 does not
// offer: opening and creating a file relative to a directory handle, listing a directory through
// its handle, and asking a handle about its file. Resolved once, on first use, from the ntdll
// already mapped into every process, so the module needs no import library for them.
#pragma once

#include <windows.h>
#include <winternl.h>

namespace tarn::fsutil {

struct NtFunctions {
  using OpenFile = NTSTATUS(NTAPI*)(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
                                    PIO_STATUS_BLOCK status, ULONG share, ULONG options);
  using CreateFile = NTSTATUS(NTAPI*)(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
                                      PIO_STATUS_BLOCK status, PLARGE_INTEGER allocation,
                                      ULONG attributes, ULONG share, ULONG disposition,
                                      ULONG options, PVOID extended, ULONG extended_length);
  using QueryDirectoryFile = NTSTATUS(NTAPI*)(HANDLE file, HANDLE event, PVOID apc_routine,
                                              PVOID apc_context, PIO_STATUS_BLOCK status,
                                              PVOID buffer, ULONG length,
                                              FILE_INFORMATION_CLASS information_class,
                                              BOOLEAN single_entry, PUNICODE_STRING file_name,
                                              BOOLEAN restart_scan);
  using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE file, PIO_STATUS_BLOCK status, PVOID buffer,
                                                ULONG length,
                                                FILE_INFORMATION_CLASS information_class);
  using StatusToDosError = ULONG(NTAPI*)(NTSTATUS status);

  OpenFile open_file = nullptr;
  CreateFile create_file = nullptr;
  QueryDirectoryFile query_directory_file = nullptr;
  QueryInformationFile query_information_file = nullptr;
  StatusToDosError status_to_dos_error = nullptr;

  // Whether every entry point was found.
  bool complete() const {
    return open_file && create_file && query_directory_file && query_information_file &&
           status_to_dos_error;
  }
};

// The entry points, resolved by the first caller; the same for the life of the process.
const NtFunctions& nt_functions();

}  // namespace tarn::fsutil
