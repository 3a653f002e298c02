// Why the last call into tarnw.dll on a thread failed: the export, its result, the path it
// stopped at and the system error there. The exports clear the record on entry and name
// themselves in it when they fail; the Win32 adapters note the path and the error at the point
// where a system call refuses. No Windows header, so the record and the text it gives are
// tested natively. tarn.dll, which has no way to read it, keeps none: its adapters link notes
// that do nothing (fsutil/win32/no_failure_path.cpp).
//
// The record runs inside the host, so it may cost a thread nothing until a call fails there and
// may never end the process. A thread holds one pointer, in a slot the platform keeps (below),
// not a thread_local object: MinGW emulates thread_local and aborts when the emulation cannot
// allocate. The record and the room for its path are taken on the first failure with
// allocations that return null instead of throwing; where one fails the record says less (no
// path, or nothing), never more. When a thread ends the platform hands its record back to
// release_record, so a host that starts a thread per job does not grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn::common::last_failure {

// Longest path a note keeps, in UTF-16 units (the platform's 32,767 and a prefix's worth).
inline constexpr std::size_t kMaxPathUnits = 32800;

struct Failure {
  const char* function;  // the export, e.g. "DelDirW"
  std::int32_t result;
  std::u16string_view path;    // empty where no system call noted one
  std::uint32_t system_error;  // 0 where none was noted
};

// Forgets the thread's record: its next call starts with none.
void clear() noexcept;

// Notes that a system call failed with `system_error` on `path`. A path in the "\\?\" form is
// kept in its ordinary form ("\\?\C:\a" as "C:\a", "\\?\UNC\s\h" as "\\s\h"). A note on the
// path already noted (ignoring case) keeps the first: a refusal and what follows from it on the
// same file (open for deletion refused as in use, then the deletion without that right refused
// as access denied) are told by the first. A note on another path replaces it: the logic went
// on past the earlier failure, so the later one is where it stopped.
void note_failure(std::u16string_view path, std::uint32_t system_error) noexcept;

// Marks the thread's last call as failed: `function` (a string that outlives the thread, as a
// literal does) returned `result`.
void note_result(const char* function, std::int32_t result) noexcept;

// The thread's last call if it failed, or nothing when it succeeded or none was made (or no
// record could be kept). The path points into the record: valid until the thread's next call.
std::optional<Failure> last() noexcept;

// Writes the description of `failure` into `text`, holding `chars` UTF-16 units with the
// terminator: "DelDirW -2: C:\data\held.txt: 32 " + `message` (the system's text for the
// error), the path and the error left out where none was noted. At most chars - 1 units and a
// terminator are written, cut before a surrogate pair that does not fit whole; nothing with
// chars 0 or less or a null text. Returns the length of the whole description.
std::size_t write_description(const Failure& failure, std::u16string_view message, char16_t* text,
                              std::int32_t chars) noexcept;

// The slot that holds each thread's record, one pointer per thread, which the platform empties
// when the thread ends by handing the pointer to release_record: a pthread key natively
// (common/thread_record_posix.cpp), fiber-local storage in tarnw.dll (frame/wide_dllmain.cpp).
// thread_record gives null where nothing was stored; store_thread_record is false where the
// platform has no slot or no room in it.
void* thread_record() noexcept;
bool store_thread_record(void* record) noexcept;
void release_record(void* record) noexcept;

}  // namespace tarn::common::last_failure
