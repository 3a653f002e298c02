#!/usr/bin/env bash
# Builds the native benchmarks and runs them pinned to one CPU (the virtual CPUs of a machine
# may run at different speeds): MB/s of every path of the Base64 codec and the cipher beside
# memcpy and OpenSSL at 1 KiB to 128 MiB, in rounds interleaved at random, then a summary of
# the ratios from the medians and from the best rounds, and the automatic paths as x memcpy.
# Usage: scripts/bench.sh [Google Benchmark options...], e.g. --benchmark_filter=16MiB
# CPU=N picks the CPU (default 0).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target codec_bench >/dev/null
exec taskset -c "${CPU:-0}" build/native/bench/codec_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 "$@"
