// MB/s of every path of the Base64 codec and the cipher, beside memcpy of the same bytes and
// OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock, all in one run; a summary of the ratios follows.
// Throughput counts the binary side: the bytes encoded, the bytes a decode gives, the text the
// cipher transforms. "auto" is the path the exports take, called as they call it: through
// encode_into_buffer/decode_into_buffer with a target of exactly the result's size.
//
// At 4, 16 and 64 MiB the codec is also timed into a warm target (just written with ordinary
// stores, as a caller's fresh buffer is) and a cold one (every line flushed from the caches),
// on the automatic path and, where the processor has the AVX-512 path, with its stores kept
// in the caches and sent past them: the figures that check the non-temporal threshold.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base64/codec.h"
#include "base64/kernels.h"
#include "cipher/cryptogram.h"
#include "common/cache.h"

namespace {

using tarn::base64::Path;
using CipherPath = tarn::cipher::Path;

constexpr std::size_t kSizes[] = {std::size_t{1} << 10, std::size_t{64} << 10, std::size_t{1} << 20,
                                  std::size_t{16} << 20, std::size_t{128} << 20};

// The inputs and targets of one size, made once and shared by every benchmark of that size, so
// that the rounds of a large size pay neither the set-up nor the first touch of fresh pages.
struct Buffers {
  std::vector<std::uint8_t> bytes;    // random input of n bytes
  std::string text;                   // its Base64 text
  std::vector<char> encoded;          // encode target
  std::vector<std::uint8_t> decoded;  // decode and memcpy target
  std::vector<char> cipher_text;      // n non-zero bytes and a terminator
};

const Buffers& buffers(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<Buffers>> made;
  auto& slot = made[n];
  if (!slot) {
    slot = std::make_unique<Buffers>();
    std::mt19937_64 random(42);
    slot->bytes.resize(n);
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t word = random();
      std::memcpy(slot->bytes.data() + i, &word, std::min<std::size_t>(8, n - i));
    }
    slot->text.resize(tarn::base64::encoded_length(n));
    tarn::base64::encode(slot->bytes, slot->text, Path::scalar);
    slot->encoded.assign(slot->text.size(), 1);
    slot->decoded.assign(n, 1);
    slot->cipher_text.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i)
      slot->cipher_text[i] = static_cast<char>(slot->bytes[i] | 1);
    slot->cipher_text[n] = '\0';
  }
  return *slot;
}

// Targets are written through these: the benchmarks share the buffers but never their content.
char* writable(const std::vector<char>& v) { return const_cast<char*>(v.data()); }
std::uint8_t* writable(const std::vector<std::uint8_t>& v) {
  return const_cast<std::uint8_t*>(v.data());
}

void count(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void bench_memcpy(benchmark::State& state, std::size_t n) {
  const Buffers& b = buffers(n);
  for (auto _ : state) {
    std::memcpy(writable(b.decoded), b.bytes.data(), n);
    benchmark::DoNotOptimize(b.decoded.data());
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_encode(benchmark::State& state, Path path, std::size_t n) {
  const Buffers& b = buffers(n);
  const std::span<char> text(writable(b.encoded), b.encoded.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarn::base64::encode(b.bytes, text, path));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_decode(benchmark::State& state, Path path, std::size_t n) {
  const Buffers& b = buffers(n);
  const std::span<std::uint8_t> target(writable(b.decoded), n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarn::base64::decode(b.text, target, path));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_encode_auto(benchmark::State& state, std::size_t n) {
  const Buffers& b = buffers(n);
  const auto length = static_cast<std::int32_t>(n);
  const auto size = static_cast<std::int32_t>(b.encoded.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarn::base64::encode_into_buffer(b.bytes.data(), length, writable(b.encoded), size));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_decode_auto(benchmark::State& state, std::size_t n) {
  const Buffers& b = buffers(n);
  const auto length = static_cast<std::int32_t>(b.text.size());
  const auto size = static_cast<std::int32_t>(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tarn::base64::decode_into_buffer(b.text.data(), length, writable(b.decoded), size));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_openssl_encode(benchmark::State& state, std::size_t n) {
  const Buffers& b = buffers(n);
  std::vector<unsigned char> text(b.text.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), b.bytes.data(), static_cast<int>(n)));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_openssl_decode(benchmark::State& state, std::size_t n) {
  const Buffers& b = buffers(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(writable(b.decoded),
                                             reinterpret_cast<const unsigned char*>(b.text.data()),
                                             static_cast<int>(b.text.size())));
    benchmark::ClobberMemory();
  }
  count(state, n);
}

// Runs in place; every other call restores the text, so the input never degrades.
void bench_cipher(benchmark::State& state, CipherPath path, std::size_t n) {
  char* text = writable(buffers(n).cipher_text);
  for (auto _ : state) {
    tarn::cipher::cryptogram(text, "k", path);
    benchmark::ClobberMemory();
  }
  count(state, n);
}

void bench_cipher_auto(benchmark::State& state, std::size_t n) {
  char* text = writable(buffers(n).cipher_text);
  for (auto _ : state) {
    tarn::cipher::cryptogram(text, "k");
    benchmark::ClobberMemory();
  }
  count(state, n);
}

constexpr std::size_t kTargetSizes[] = {std::size_t{4} << 20, std::size_t{16} << 20,
                                        std::size_t{64} << 20};

enum class Target { warm, cold };
const char* target_name(Target target) { return target == Target::warm ? "warm" : "cold"; }

enum class Stores { automatic, cached, streamed };
const char* stores_name(Stores stores) {
  return stores == Stores::automatic ? "auto" : stores == Stores::cached ? "cached" : "streamed";
}

// Leaves the target as a call finds it: written by ordinary stores just before, or with every
// line flushed out of the caches.
void prepare(void* target, std::size_t n, Target state) {
  if (state == Target::warm) {
    std::memset(target, 1, n);
    return;
  }
  auto* bytes = static_cast<char*>(target);
  for (std::size_t at = 0; at < n; at += 64) _mm_clflush(bytes + at);
  _mm_mfence();
}

void encode_with(Stores stores, const Buffers& b, std::size_t n) {
  char* text = writable(b.encoded);
#if defined(TARN_AVX512)
  if (stores == Stores::cached) {
    tarn::base64::encode_blocks_avx512(b.bytes.data(), n, text);
    return;
  }
  if (stores == Stores::streamed) {
    tarn::base64::encode_blocks_avx512_streamed(b.bytes.data(), n, text);
    return;
  }
#endif
  tarn::base64::encode_into_buffer(b.bytes.data(), static_cast<std::int32_t>(n), text,
                                   static_cast<std::int32_t>(b.encoded.size()));
}

void decode_with(Stores stores, const Buffers& b, std::size_t n) {
  std::uint8_t* bytes = writable(b.decoded);
#if defined(TARN_AVX512)
  if (stores == Stores::cached) {
    tarn::base64::decode_blocks_avx512(b.text.data(), b.text.size(), bytes, n);
    return;
  }
  if (stores == Stores::streamed) {
    tarn::base64::decode_blocks_avx512_streamed(b.text.data(), b.text.size(), bytes, n);
    return;
  }
#endif
  tarn::base64::decode_into_buffer(b.text.data(), static_cast<std::int32_t>(b.text.size()), bytes,
                                   static_cast<std::int32_t>(n));
}

void bench_target(benchmark::State& state, bool encoding, Stores stores, Target target,
                  std::size_t n) {
  const Buffers& b = buffers(n);
  void* out = encoding ? static_cast<void*>(writable(b.encoded)) : writable(b.decoded);
  const std::size_t out_n = encoding ? b.encoded.size() : n;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(out, out_n, target);
    state.ResumeTiming();
    encoding ? encode_with(stores, b, n) : decode_with(stores, b, n);
    benchmark::ClobberMemory();
  }
  count(state, n);
}

std::string size_label(std::size_t n) {
  return n >= (1 << 20) ? std::to_string(n >> 20) + "MiB" : std::to_string(n >> 10) + "KiB";
}

// Keeps the MB/s of every repetition, then prints a table of the ratios after the usual
// output: from the medians, and from the best repetitions, which the other work on a shared
// machine disturbs least.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) {
        samples_[run.run_name.function_name].push_back(found->second.value / 1e6);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_summary() const {
    std::printf("\nSummary: MB/s of the binary side (median / best of the repetitions), ratios\n");
    std::printf("%-18s %9s %9s  %-13s %-13s\n", "", "median", "best", "x memcpy", "x OpenSSL");
    for (std::size_t n : kSizes) {
      const std::string size = size_label(n);
      const Figures copy = figures("memcpy/" + size);
      if (copy.median == 0) continue;
      std::printf("-- %s\n", size.c_str());
      line("memcpy", copy, copy, {});
      for (const std::string kind : {"encode", "decode"}) {
        const Figures openssl = figures("openssl_" + kind + "/" + size);
        line("openssl_" + kind, openssl, copy, openssl);
        for (Path path : tarn::base64::kAllPaths) {
          const std::string name = kind + "/" + std::string(tarn::base64::path_name(path));
          line(name, figures(name + "/" + size), copy, openssl);
        }
        line(kind + "/auto", figures(kind + "/auto/" + size), copy, openssl);
      }
      for (CipherPath path : tarn::cipher::kAllPaths) {
        const std::string name = "cipher/" + std::string(tarn::cipher::path_name(path));
        line(name, figures(name + "/" + size), copy, {});
      }
      line("cipher/auto", figures("cipher/auto/" + size), copy, {});
    }
    print_targets();
    std::printf("\nAutomatic paths: codec %s, cipher %s. x memcpy of the medians:\n",
                std::string(tarn::base64::path_name(tarn::base64::chosen_path())).c_str(),
                std::string(tarn::cipher::path_name(tarn::cipher::chosen_path())).c_str());
    std::printf("%-8s %8s %8s %8s\n", "size", "encode", "decode", "cipher");
    for (std::size_t n : kSizes) {
      const std::string size = size_label(n);
      const double copy = figures("memcpy/" + size).median;
      if (copy == 0) continue;
      std::printf("%-8s %8.2f %8.2f %8.2f\n", size.c_str(),
                  figures("encode/auto/" + size).median / copy,
                  figures("decode/auto/" + size).median / copy,
                  figures("cipher/auto/" + size).median / copy);
    }
  }

 private:
  // MB/s into warm and cold targets, medians, and the size from which the automatic path
  // streams its stores on this processor.
  void print_targets() const {
    const std::size_t threshold = tarn::common::non_temporal_threshold();
    std::printf(
        "\nWarm and cold targets, median MB/s. Stores go past the caches when "
        "(input + output) / 2 >= %.1f MiB, the non-temporal threshold here\n",
        static_cast<double>(threshold) / (1 << 20));
    std::printf("%-8s %-7s %-9s %9s %9s\n", "size", "dir", "stores", "warm", "cold");
    for (std::size_t n : kTargetSizes) {
      for (const char* dir : {"encode", "decode"}) {
        for (Stores stores : {Stores::automatic, Stores::cached, Stores::streamed}) {
          const auto median = [&](Target target) {
            return figures(std::string("target/") + dir + "/" + stores_name(stores) + "/" +
                           target_name(target) + "/" + size_label(n))
                .median;
          };
          if (median(Target::warm) == 0) continue;
          std::printf("%-8s %-7s %-9s %9.0f %9.0f\n", size_label(n).c_str(), dir,
                      stores_name(stores), median(Target::warm), median(Target::cold));
        }
      }
    }
  }

  struct Figures {
    double median = 0;
    double best = 0;
  };

  Figures figures(const std::string& name) const {
    const auto found = samples_.find(name);
    if (found == samples_.end()) return {};
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median =
        sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return {median, sorted.back()};
  }

  static void line(const std::string& name, Figures mine, Figures copy, Figures openssl) {
    if (mine.median == 0) return;
    const auto ratio = [](double a, double b) { return b == 0 ? 0.0 : a / b; };
    std::printf("%-18s %9.0f %9.0f  %5.2f / %-5.2f", name.c_str(), mine.median, mine.best,
                ratio(mine.median, copy.median), ratio(mine.best, copy.best));
    if (openssl.median != 0) {
      std::printf("  %5.2f / %-5.2f", ratio(mine.median, openssl.median),
                  ratio(mine.best, openssl.best));
    }
    std::printf("\n");
  }

  std::map<std::string, std::vector<double>> samples_;
};

void register_all() {
  for (std::size_t n : kSizes) {
    const std::string size = size_label(n);
    const auto add = [&](const std::string& name, auto&&... args) {
      benchmark::RegisterBenchmark((name + "/" + size).c_str(), args...);
    };
    add("memcpy", bench_memcpy, n);
    add("openssl_encode", bench_openssl_encode, n);
    add("openssl_decode", bench_openssl_decode, n);
    for (Path path : tarn::base64::kAllPaths) {
      if (!tarn::base64::path_supported(path)) continue;
      const std::string name(tarn::base64::path_name(path));
      add("encode/" + name, bench_encode, path, n);
      add("decode/" + name, bench_decode, path, n);
    }
    add("encode/auto", bench_encode_auto, n);
    add("decode/auto", bench_decode_auto, n);
    for (CipherPath path : tarn::cipher::kAllPaths) {
      if (!tarn::cipher::path_supported(path)) continue;
      add("cipher/" + std::string(tarn::cipher::path_name(path)), bench_cipher, path, n);
    }
    add("cipher/auto", bench_cipher_auto, n);
  }
  const bool avx512 = tarn::base64::path_supported(Path::avx512);
  for (std::size_t n : kTargetSizes) {
    for (const bool encoding : {true, false}) {
      for (Stores stores : {Stores::automatic, Stores::cached, Stores::streamed}) {
        if (stores != Stores::automatic && !avx512) continue;
        for (Target target : {Target::warm, Target::cold}) {
          const std::string name = std::string("target/") + (encoding ? "encode/" : "decode/") +
                                   stores_name(stores) + "/" + target_name(target) + "/" +
                                   size_label(n);
          benchmark::RegisterBenchmark(name.c_str(), bench_target, encoding, stores, target, n)
              ->UseRealTime();
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
