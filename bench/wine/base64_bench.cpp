// MB/s of the real tarn.dll's Base64Encode and Base64Decode under Wine, beside memcpy of the
// same bytes in the same process, at 1 KiB to 16 MiB: the exports as a caller sees them,
// through the DLL's table, with the target's size checks and zero fill. Each round takes one
// sample of every item at every size in turn; the table shows medians and x memcpy.
// Usage: base64_bench PATH_TO_TARN_DLL [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_dll.h"
#include "tarn.h"

namespace {

decltype(&::Base64Encode) base64_encode;
decltype(&::Base64Decode) base64_decode;

constexpr std::size_t kSizes[] = {std::size_t{1} << 10, std::size_t{64} << 10, std::size_t{1} << 20,
                                  std::size_t{16} << 20};
constexpr double kSampleSeconds = 0.02;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds(const std::function<void()>& work, int repetitions) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repetitions; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Item {
  Item(const char* name, std::function<void()> work) : name(name), work(std::move(work)) {}
  const char* name;
  std::function<void()> work;
  int repetitions = 1;
  std::vector<double> mbps;
};

std::string label(std::size_t n) {
  return n >= (1 << 20) ? std::to_string(n >> 20) + " MiB" : std::to_string(n >> 10) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  HMODULE library = tarn::bench::load_dll(argc, argv, "[ROUNDS]");
  if (library == nullptr) return 2;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  base64_encode = tarn::bench::bind<decltype(base64_encode)>(library, "Base64Encode");
  base64_decode = tarn::bench::bind<decltype(base64_decode)>(library, "Base64Decode");

  struct Size {
    std::size_t n;
    std::vector<unsigned char> bytes, decoded;
    std::vector<char> text;
    std::vector<Item> items;
  };
  std::vector<Size> sizes(std::size(kSizes));
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Size& s = sizes[i];
    s.n = kSizes[i];
    s.bytes.resize(s.n);
    for (unsigned char& b : s.bytes)
      b = static_cast<unsigned char>((state = state * 1664525 + 1013904223) >> 24);
    s.text.resize((s.n + 2) / 3 * 4);
    s.decoded.resize(s.n);
    const auto n = static_cast<std::int32_t>(s.n);
    const auto text_n = static_cast<std::int32_t>(s.text.size());
    if (base64_encode(s.bytes.data(), n, s.text.data(), text_n) != text_n ||
        base64_decode(s.text.data(), text_n, s.decoded.data(), n) != n || s.decoded != s.bytes) {
      return std::fprintf(stderr, "the exports do not round-trip %s\n", label(s.n).c_str()), 1;
    }
    s.items.emplace_back("memcpy", [&s] { std::memcpy(s.decoded.data(), s.bytes.data(), s.n); });
    s.items.emplace_back("Base64Encode", [&s, n, text_n] {
      base64_encode(s.bytes.data(), n, s.text.data(), text_n);
    });
    s.items.emplace_back("Base64Decode", [&s, n, text_n] {
      base64_decode(s.text.data(), text_n, s.decoded.data(), n);
    });
    for (Item& item : s.items) {
      const double once = seconds(item.work, 1) + 1e-9;
      item.repetitions = std::max(1, static_cast<int>(kSampleSeconds / once));
      item.repetitions =
          std::max(1, static_cast<int>(item.repetitions * kSampleSeconds /
                                       (seconds(item.work, item.repetitions) + 1e-9)));
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (Size& s : sizes) {
      for (std::size_t k = 0; k < s.items.size(); ++k) {
        Item& item = s.items[(k + round) % s.items.size()];
        const double t = seconds(item.work, item.repetitions);
        item.mbps.push_back(static_cast<double>(s.n) * item.repetitions / t / 1e6);
      }
    }
  }
  std::printf("MB/s of the binary side, median of %d rounds; x memcpy of the same bytes\n", rounds);
  std::printf("%-8s %9s %9s %9s %8s %8s\n", "size", "memcpy", "encode", "decode", "enc x", "dec x");
  for (const Size& s : sizes) {
    const double copy = median(s.items[0].mbps), encode = median(s.items[1].mbps),
                 decode = median(s.items[2].mbps);
    std::printf("%-8s %9.0f %9.0f %9.0f %8.3f %8.3f\n", label(s.n).c_str(), copy, encode, decode,
                encode / copy, decode / copy);
  }
  return 0;
}
