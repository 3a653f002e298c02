// The exports of tarnw.dll: the path functions for UTF-16 names and long paths. Each hands its
// arguments to the same logic as its ANSI twin in tarn.dll, with the UTF-16 Win32 ports, behind
// the exception barrier. No logic lives here.
#include "frame/guard.h"
#include "fsutil/create_dir.h"
#include "fsutil/delete.h"
#include "fsutil/list.h"
#include "fsutil/win32_file_system.h"
#include "tarnw.h"
#include "winutil/help_launcher.h"
#include "winutil/win32_help.h"

using tarn::frame::guarded;
using tarn::fsutil::win32_file_system;

namespace {

// wchar_t is a UTF-16 code unit on Windows; the logic names it char16_t on every platform.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
const char16_t* utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

int32_t TARNW_CALL CreateDirW(const wchar_t* path) {
  return guarded(
      -1, [&] { return tarn::fsutil::create_directory_path(win32_file_system(), utf16(path)); });
}

int32_t TARNW_CALL DelDirW(const wchar_t* path) {
  return guarded(-2, [&] { return tarn::fsutil::delete_tree(win32_file_system(), utf16(path)); });
}

int32_t TARNW_CALL DelFileW(const wchar_t* pattern) {
  return guarded(
      -2, [&] { return tarn::fsutil::delete_matching_files(win32_file_system(), utf16(pattern)); });
}

int32_t TARNW_CALL GetDirFilesW(const wchar_t* pattern, wchar_t** buffers, int32_t bufferCount,
                                int32_t bufferChars) {
  return guarded(-1, [&] {
    return tarn::fsutil::list_files(win32_file_system(), utf16(pattern),
                                    reinterpret_cast<char16_t**>(buffers), bufferCount,
                                    bufferChars);
  });
}

int32_t TARNW_CALL CountDirFilesW(const wchar_t* pattern, int32_t* longestPathChars) {
  return guarded(-1, [&] {
    return tarn::fsutil::measure_files(win32_file_system(), utf16(pattern), longestPathChars);
  });
}

int32_t TARNW_CALL chmOpenW(void* owner, const wchar_t* helpFile, int32_t action, uintptr_t data) {
  return guarded(1, [&] {
    tarn::winutil::Win32Help help;
    return tarn::winutil::open_help(help, tarn::winutil::process_wide_help_engine_loader(),
                                    reinterpret_cast<uintptr_t>(owner), utf16(helpFile), action,
                                    data);
  });
}

}  // extern "C"
