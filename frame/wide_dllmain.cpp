// tarnw.dll's load and unload: the slot that holds each thread's failure record
// (common/last_failure.h). Fiber-local storage, not a thread_local object: it allocates nothing
// per thread until a call fails there, cannot abort where memory runs out, and hands a record
// back to release_record when its thread (or fiber) ends, so threads that come and go leave
// nothing behind.
#include <windows.h>

#include "common/last_failure.h"

namespace last_failure = tarn::common::last_failure;

namespace {

DWORD record_slot = FLS_OUT_OF_INDEXES;

void WINAPI release_on_exit(void* record) { last_failure::release_record(record); }

}  // namespace

namespace tarn::common::last_failure {

// Both leave the thread's last error as it was: the record is read and filled around system
// calls whose error the caller may still read.
void* thread_record() noexcept {
  if (record_slot == FLS_OUT_OF_INDEXES) return nullptr;
  const DWORD error = GetLastError();
  void* record = FlsGetValue(record_slot);
  SetLastError(error);
  return record;
}

bool store_thread_record(void* record) noexcept {
  if (record_slot == FLS_OUT_OF_INDEXES) return false;
  const DWORD error = GetLastError();
  const bool stored = FlsSetValue(record_slot, record);
  SetLastError(error);
  return stored;
}

}  // namespace tarn::common::last_failure

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Without a slot the module still loads; GetLastFailureW then has nothing to tell.
    record_slot = FlsAlloc(release_on_exit);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr &&
             record_slot != FLS_OUT_OF_INDEXES) {
    // Unloaded while the process goes on: the records of every thread go with the slot, and no
    // thread may later call back into the unloaded module. At process exit nothing is freed.
    FlsFree(record_slot);
    record_slot = FLS_OUT_OF_INDEXES;
  }
  return TRUE;
}
