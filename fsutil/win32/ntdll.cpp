#include "fsutil/win32/ntdll.h"

namespace tarn::fsutil {
namespace {

template <class Function>
Function entry(HMODULE ntdll, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

NtFunctions resolve() {
  NtFunctions found;
  // ntdll is mapped into every process before any module, and stays: no load, no release.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return found;
  found.open_file = entry<NtFunctions::OpenFile>(ntdll, "NtOpenFile");
  found.create_file = entry<NtFunctions::CreateFile>(ntdll, "NtCreateFile");
  found.query_directory_file =
      entry<NtFunctions::QueryDirectoryFile>(ntdll, "NtQueryDirectoryFile");
  found.query_information_file =
      entry<NtFunctions::QueryInformationFile>(ntdll, "NtQueryInformationFile");
  found.status_to_dos_error = entry<NtFunctions::StatusToDosError>(ntdll, "RtlNtStatusToDosError");
  return found;
}

}  // namespace

const NtFunctions& nt_functions() {
  // Initialised once under the runtime's guard; the same values for every thread.
  static const NtFunctions functions = resolve();
  return functions;
}

}  // namespace tarn::fsutil
