#include "fakes/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace tarn::fakes {
namespace {

// Per thread, so that another thread's allocations (the test framework's) never count.
thread_local bool armed = false;
thread_local int seen = 0;
thread_local int failing = -1;

}  // namespace

void arm_allocation_failure(int index) {
  seen = 0;
  failing = index;
  armed = true;
}

int disarm_allocation_failure() {
  armed = false;
  return seen;
}

}  // namespace tarn::fakes

// Every form is replaced, not only the one the others call in the standard library: a
// sanitizer's runtime replaces each form it is not given, and its forms would neither fail when
// armed nor match these deletions.
namespace {

void* counted_allocation(std::size_t size) {
  using namespace tarn::fakes;
  if (armed && seen++ == failing) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = counted_allocation(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
