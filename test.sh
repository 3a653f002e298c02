#!/usr/bin/env bash
# Builds everything (installing what is missing), then runs every test tier; fails on any failure.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=scripts/paths.sh
source scripts/paths.sh
./build.sh
# dist/ is built now: the tests that lay out folders from its modules fail rather than skip.
export TARN_EXPECT_DIST=1

echo "== native unit tests"
ctest --preset native --parallel "$(nproc)"

echo "== native unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset native-asan --parallel "$(nproc)"

echo "== the tests that run threads, under ThreadSanitizer"
ctest --preset native-tsan --parallel "$(nproc)"

echo "== binary checks of tarn.dll and tarnw.dll of both architectures, and the 32-bit tarn.dll in an x86 emulator"
(cd tests/binary && "$python3" -m unittest discover -p 'test_*.py')

echo "== Wine integration tests (64-bit DLL), with an X server for the window tests"
xvfb-run -a ctest --preset win64

echo "== Wine integration tests (32-bit DLL) in an emulated 32-bit-capable guest, on two processor"
echo "   models; the guest image is built on first use (scripts/guest-image.sh)"
scripts/wine32-tier.sh

echo "== fuzzers, briefly (scripts/fuzz.sh TARGET SECONDS runs one longer)"
for source in fuzz/*.cpp; do
  scripts/fuzz.sh "$(basename "$source" .cpp)" 8
done

echo "== reproducible build: a second build of the same sources gives the same bytes"
scripts/check-reproducible.sh

echo "test: all tiers passed"
