// Buffers for secrets: the password, the bytes of a credential file and anything made from
// them. Their memory is wiped before it goes back to the allocator, in a way the compiler may
// not drop as a store to memory that is about to die, so no freed block keeps a plaintext.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace tarn::common {

// Overwrites `size` bytes at `data` with zeros; the stores are never optimized away.
void wipe(void* data, std::size_t size) noexcept;

// An allocator that wipes every block it releases, so that a string growing into a larger
// buffer leaves no copy of its bytes in the old one.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept {
    wipe(block, n * sizeof(T));
    ::operator delete(block);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// A string for secret bytes. Its text always lives in a block of the wiping allocator: the
// constructors reserve past the small-string buffer inside the object, which nothing would
// wipe, and the destructor wipes the whole block, the slack past the end included.
template <class Char>
class BasicSecret : public std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>> {
  using Base = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;
  static constexpr std::size_t kLeastCapacity = 64;

 public:
  BasicSecret() { Base::reserve(kLeastCapacity); }
  explicit BasicSecret(std::basic_string_view<Char> text) {
    Base::reserve(text.size() < kLeastCapacity ? kLeastCapacity : text.size());
    Base::append(text);
  }
  BasicSecret(const BasicSecret& other) : BasicSecret(std::basic_string_view<Char>(other)) {}
  BasicSecret(BasicSecret&&) noexcept = default;
  BasicSecret& operator=(const BasicSecret& other) {
    Base::assign(other);
    return *this;
  }
  BasicSecret& operator=(BasicSecret&&) noexcept = default;
  ~BasicSecret() { wipe(Base::data(), Base::capacity() * sizeof(Char)); }

  std::basic_string_view<Char> view() const { return *this; }
  // Compares with any text, without making a copy of the secret.
  friend bool operator==(const BasicSecret& secret, std::basic_string_view<Char> text) {
    return secret.view() == text;
  }
  friend bool operator==(const BasicSecret& left, const BasicSecret& right) {
    return left.view() == right.view();
  }
};

using SecretString = BasicSecret<char>;
using WideSecretString = BasicSecret<wchar_t>;

// Wipes a fixed buffer when it goes out of scope, however the scope is left.
class WipeOnExit {
 public:
  WipeOnExit(void* data, std::size_t size) : data_(data), size_(size) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe(data_, size_); }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace tarn::common
