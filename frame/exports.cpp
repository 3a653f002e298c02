// The exports: each hands its arguments to the logic with the Win32 ports, behind the
// exception barrier. No logic lives here.
#include "base64/codec.h"
#include "cipher/cryptogram.h"
#include "credentials/reader.h"
#include "credentials/win32_credential_file.h"
#include "credentials/win32_data_protection.h"
#include "frame/guard.h"
#include "fsutil/code_page_edge.h"
#include "fsutil/win32/file_system.h"
#include "tarn.h"
#include "winutil/help_launcher.h"
#include "winutil/progress_bar.h"
#include "winutil/win32_gdi.h"
#include "winutil/win32_help.h"

using tarn::frame::guarded;
using tarn::fsutil::win32_file_system;

extern "C" {

// If decoding throws, guarded returns -1 instead of letting the exception cross the C boundary.
int32_t TARN_CALL Base64Decode(const char* source, int32_t sourceLength, unsigned char* target,
                               int32_t targetSize) {
  return guarded(-1, [&] {
    return tarn::base64::decode_into_buffer(source, sourceLength, target, targetSize);
  });
}

// A thrown exception yields -2 here, not the -1 of Base64Decode.
int32_t TARN_CALL Base64Encode(const unsigned char* source, int32_t sourceLength, char* target,
                               int32_t targetSize) {
  return guarded(-2, [&] {
    return tarn::base64::encode_into_buffer(source, sourceLength, target, targetSize);
  });
}

// A thrown exception yields -1, and each call uses the Win32 file system port.
int32_t TARN_CALL CreateDir(const char* path) {
  return guarded(-1, [&] { return tarn::fsutil::create_dir(win32_file_system(), path); });
}

// The comma expression runs cryptogram and then yields 0, which is the same value guarded gives
// when anything is thrown.
int32_t TARN_CALL Cryptogram(char* text, const char* key) {
  return guarded(0, [&] { return tarn::cipher::cryptogram(text, key), 0; });
}

// A thrown exception yields -2.
int32_t TARN_CALL DelDir(const char* path) {
  return guarded(-2, [&] { return tarn::fsutil::del_dir(win32_file_system(), path); });
}

// A thrown exception yields -2, as for DelDir.
int32_t TARN_CALL DelFile(const char* pattern) {
  return guarded(-2, [&] { return tarn::fsutil::del_file(win32_file_system(), pattern); });
}

// A thrown exception yields -1, and pathBuffers and copyPaths pass through unchanged.
int32_t TARN_CALL GetDirFiles(const char* pattern, char** pathBuffers, int32_t copyPaths) {
  return guarded(-1, [&] {
    return tarn::fsutil::get_dir_files(win32_file_system(), pattern, pathBuffers, copyPaths);
  });
}

// Fresh ports are made on every call, so the file is read from whatever directory is current at
// the time. The result is -1 both when guarded catches an exception and when read_credentials
// cannot read or open the file.
int32_t TARN_CALL GetQzDbUser(char* user, char* password) {
  return guarded(-1, [&] {
    tarn::credentials::Win32CredentialFile file;
    tarn::credentials::Win32DataProtection protection;
    return tarn::credentials::read_credentials(file, protection, user, password);
  });
}

// The window pointer travels as an integer handle inside WindowHandle, and a thrown exception
// yields 0.
int32_t TARN_CALL Processor(void* window, double fraction) {
  return guarded(0, [&] {
    tarn::winutil::Win32Gdi gdi;
    return tarn::winutil::paint_progress_bar(
        gdi, tarn::winutil::WindowHandle{reinterpret_cast<uintptr_t>(window)}, fraction);
  });
}

// A thrown exception yields 1, and the owner pointer is passed to the help logic as an integer.
int32_t TARN_CALL chmOpen(void* owner, const char* helpFile, int32_t action, uintptr_t data) {
  return guarded(1, [&] {
    tarn::winutil::Win32Help help;
    return tarn::winutil::open_help(help, tarn::winutil::process_help_engine_loader(),
                                    reinterpret_cast<uintptr_t>(owner), helpFile, action, data);
  });
}

}  // extern "C"
