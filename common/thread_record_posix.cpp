// The slot of the failure record outside Windows: a pthread key, whose destructor hands a
// thread's record back when the thread ends, as fiber-local storage does in tarnw.dll.
#include <pthread.h>

#include "common/last_failure.h"

namespace tarn::common::last_failure {
namespace {

struct Slot {
  pthread_key_t key;
  bool made;
};

const Slot& slot() noexcept {
  static const Slot made = [] {
    Slot slot{};
    slot.made = pthread_key_create(&slot.key, release_record) == 0;
    return slot;
  }();
  return made;
}

}  // namespace

void* thread_record() noexcept { return slot().made ? pthread_getspecific(slot().key) : nullptr; }

bool store_thread_record(void* record) noexcept {
  return slot().made && pthread_setspecific(slot().key, record) == 0;
}

}  // namespace tarn::common::last_failure
