// Holds a call of tarn.dll or tarnw.dll still at a chosen moment, so that a race test makes its
// change inside the call by waiting on an event rather than on who is faster. The modules'
// imports of CloseHandle and SetFileInformationByHandle (the calls with which they close and
// delete) are pointed at wrappers: at the first of them after which `watch` no longer names what
// it named (the call has removed it, and a swap may already have put another file there), the
// wrapper makes the file `announce`, where one is named (so that a helper waiting for it makes
// its change now, while the call holds what it opened), and waits until `until` exists (the
// helper has made its change and says so) before the call goes on.
#pragma once

#include <windows.h>

#include <string>

#include "wine/import_slot.h"

namespace tarn::wine {

class PauseInCall {
 public:
  PauseInCall(std::string watch, std::string until, std::string announce = {}) {
    state().watch = std::move(watch);
    state().until = std::move(until);
    state().announce = std::move(announce);
    state().watched = identity(state().watch);
    state().armed = true;
    state().paused = false;
    for (const char* module : {"tarn.dll", "tarnw.dll"}) {
      redirect_import(module, "CloseHandle", reinterpret_cast<void*>(&closing), &saved_close_);
      redirect_import(module, "SetFileInformationByHandle", reinterpret_cast<void*>(&setting),
                      &saved_set_);
    }
  }
  PauseInCall(const PauseInCall&) = delete;
  PauseInCall& operator=(const PauseInCall&) = delete;
  ~PauseInCall() {
    for (const char* module : {"tarn.dll", "tarnw.dll"}) {
      redirect_import(module, "CloseHandle", saved_close_, nullptr);
      redirect_import(module, "SetFileInformationByHandle", saved_set_, nullptr);
    }
    state().armed = false;
  }

  // Whether the call was held: the watched path went during it and the event came.
  bool paused() const { return state().paused; }

 private:
  struct State {
    std::string watch, until, announce;
    std::string watched;  // the identity of what `watch` named when the pause was set
    bool armed = false, paused = false;
  };
  static State& state() {
    static State the_state;
    return the_state;
  }

  static BOOL WINAPI closing(HANDLE handle) {
    const BOOL closed = CloseHandle(handle);
    hold_if_watch_is_gone();
    return closed;
  }
  static BOOL WINAPI setting(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                             DWORD size) {
    const BOOL set = SetFileInformationByHandle(file, kind, information, size);
    hold_if_watch_is_gone();
    return set;
  }

  // The volume and file index of what `path` names, or "" when it names nothing. A path whose
  // folder was swapped for a link names another file by the time it is looked at: that counts
  // as gone too.
  static std::string identity(const std::string& path) {
    const HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION information{};
    std::string id;
    if (GetFileInformationByHandle(file, &information)) {
      id = std::to_string(information.dwVolumeSerialNumber) + ":" +
           std::to_string(information.nFileIndexHigh) + ":" +
           std::to_string(information.nFileIndexLow);
    }
    CloseHandle(file);
    return id;
  }

  static void hold_if_watch_is_gone() {
    const DWORD error = GetLastError();
    State& s = state();
    if (s.armed && identity(s.watch) != s.watched) {
      s.armed = false;
      if (!s.announce.empty()) {
        const HANDLE made = CreateFileA(s.announce.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
      }
      for (int waited = 0; waited < 60000; ++waited) {
        if (GetFileAttributesA(s.until.c_str()) != INVALID_FILE_ATTRIBUTES) {
          s.paused = true;
          break;
        }
        Sleep(1);
      }
    }
    SetLastError(error);
  }

  void* saved_close_ = nullptr;
  void* saved_set_ = nullptr;
};

}  // namespace tarn::wine
