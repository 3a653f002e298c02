// The exception barrier of tarnw.dll's exports, with the record GetLastFailureW reads: the
// thread's record is cleared on entry, and a failed call names its export and result in it.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "common/last_failure.h"

namespace tarn::frame {

// The system's number for exhausted memory (ERROR_NOT_ENOUGH_MEMORY), for the one exception
// the logic lets out.
inline constexpr std::uint32_t kOutOfMemory = 8;

// Results that are failures: nonzero for the functions that return 0 on success, negative for
// those that return a count.
inline bool nonzero(std::int32_t result) { return result != 0; }
inline bool negative(std::int32_t result) { return result < 0; }

// Runs `logic` behind the barrier as guarded() does (`on_failure` for anything thrown), and
// records the call for GetLastFailureW.
template <class Logic>
std::int32_t guarded_recorded(const char* function, std::int32_t on_failure,
                              bool (*is_failure)(std::int32_t), Logic&& logic) noexcept {
  namespace last_failure = common::last_failure;
  last_failure::clear();
  std::int32_t result;
  try {
    result = static_cast<std::int32_t>(std::forward<Logic>(logic)());
  } catch (const std::bad_alloc&) {
    last_failure::note_failure({}, kOutOfMemory);
    result = on_failure;
  } catch (...) {
    result = on_failure;
  }
  if (is_failure(result)) last_failure::note_result(function, result);
  return result;
}

}  // namespace tarn::frame
