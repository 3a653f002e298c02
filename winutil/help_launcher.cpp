#include "winutil/help_launcher.h"

#include <cstring>
#include <optional>

namespace tarn::winutil {
namespace {

// Closes a registry key opened through the port.
class OpenKey {
 public:
  OpenKey(HelpPort& port, RegistryKey key) : port_(port), key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { port_.close_key(key_); }
  RegistryKey get() const { return key_; }

 private:
  HelpPort& port_;
  RegistryKey key_;
};

}  // namespace

bool registered_engine_path(HelpPort& port, std::array<char, kEnginePathSize>& path) {
  std::optional<std::size_t> bytes_read;
  {
    const auto opened = port.open_classes_root_key(kHelpControlServerKey);
    if (!opened) return false;
    const OpenKey key(port, *opened);
    bytes_read = port.query_default_value(key.get(), path);
  }
  // A value stored without its terminator would make the loader read past the buffer.
  if (!bytes_read || *bytes_read > path.size()) return false;
  const void* end = std::memchr(path.data(), '\0', *bytes_read);
  if (end == nullptr) return false;
  // Loaded unexpanded, "%SystemRoot%\..." would be a relative path, searched for from the
  // current directory.
  const std::size_t length = static_cast<const char*>(end) - path.data();
  if (std::memchr(path.data(), '%', length) == nullptr) return true;
  std::array<char, kEnginePathSize> expanded{};
  if (!port.expand_environment(path.data(), expanded)) return false;
  path = expanded;
  return true;
}

std::uintptr_t HelpEngineLoader::entry(HelpPort& port) {
  std::uintptr_t library = library_.load(std::memory_order_acquire);
  if (library == 0 && !failed_.load(std::memory_order_acquire)) {
    std::array<char, kEnginePathSize> path{};
    LibraryHandle loaded{};
    if (registered_engine_path(port, path)) loaded = port.load_library(path.data());
    if (loaded == LibraryHandle{}) loaded = port.load_library(kHelpEngineFileName);
    if (loaded == LibraryHandle{}) {
      failed_.store(true, std::memory_order_release);
      return 0;
    }
    // Only a loaded library is stored: a concurrent first call that fails cannot wipe out the
    // library another one has loaded.
    library = static_cast<std::uintptr_t>(loaded);
    library_.store(library, std::memory_order_release);
  }
  if (library == 0) return 0;

  std::uintptr_t resolved = entry_.load(std::memory_order_acquire);
  if (resolved == 0) {
    resolved =
        static_cast<std::uintptr_t>(port.entry_by_ordinal(LibraryHandle{library}, entry_ordinal_));
    if (resolved == 0) {
      failed_.store(true, std::memory_order_release);
      return 0;
    }
    entry_.store(resolved, std::memory_order_release);
  }
  return resolved;
}

HelpEngineLoader::State HelpEngineLoader::state() const {
  if (entry_.load() != 0) return State::kReady;
  if (library_.load() != 0) return State::kLoadedUnresolved;
  return failed_.load() ? State::kFailed : State::kNotLoaded;
}

HelpEngineLoader& process_help_engine_loader() {
  // Constant-initialised: ready before any code of the module runs, with no guard to race on.
  static constinit HelpEngineLoader loader;
  return loader;
}

}  // namespace tarn::winutil
