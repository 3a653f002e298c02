#!/usr/bin/env bash
# The Wine tier of the 32-bit DLL: runs the Wine tests of the 32-bit build (build/win32, the
# tests CTest lists there) against dist/win32/tarn.dll and dist/win32/tarn.exe in an emulated
# Debian 12 amd64 guest with 32-bit Wine (scripts/guest-image.sh builds its image once per
# recipe). Two processor models: "max" runs every test and the DLL takes its AVX2 paths;
# "nehalem" (SSSE3, no AVX) runs the tests of the code paths again. Fails when a test fails,
# when a guest reports no result, or when a guest runs past its time limit. Logs are kept in
# build/guest/MODEL/ (console.log, ctest.log). Run after ./build.sh.
# Usage: scripts/wine32-tier.sh [MODEL...]   (default: max nehalem)
#        TARN_GUEST_TESTS=REGEX scripts/wine32-tier.sh max   (only the tests CTest's -R selects)
#        GTEST_FILTER=PATTERN GTEST_REPEAT=N ...   (passed to the tests in the guest)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/paths.sh
source scripts/paths.sh
source_dir=$PWD
build=$source_dir/build/win32
for file in dist/win32/tarn.dll dist/win32/tarnw.dll dist/win32/tarn.exe \
  "$build/CTestTestfile.cmake"; do
  if [ ! -f "$file" ]; then
    echo "wine32-tier: $file is missing; run ./build.sh first" >&2
    exit 1
  fi
done
image=$(scripts/guest-image.sh | tail -n 1)
if [ ! -f "$image/ready" ]; then
  echo "wine32-tier: no guest image ($image)" >&2
  exit 1
fi

# Per model: QEMU's -cpu, what the most capable instruction set of the model is (the path tests
# assert it), CTest's arguments, and the time limit of the whole guest run in seconds.
declare -A cpu=([max]="max,smap=off" [nehalem]=Nehalem)
declare -A expect=([max]=avx2 [nehalem]=ssse3)
declare -A ctest_args=([max]="" [nehalem]="-R ^wine_(cipher|base64)_test$")
declare -A limit=([max]=2400 [nehalem]=900)

# Lays out what the guest copies to the same absolute paths: the CTest files of build/win32 and
# its tests/ tree (test programs, help file, planted help engine, Linux link helper, whatever
# else a test put there) without objects, the shipped DLLs and tool in place of the built ones
# (the tests load exactly the files users get), and the runner script.
stage() {
  local tree=$1
  mkdir -p "$tree$build"
  (
    cd "$build"
    {
      find . -name CTestTestfile.cmake
      find tests -name CMakeFiles -prune -o \( -type f -o -type d \) \
        ! -name '*.obj' ! -name '*.a' ! -name '*.d' -print
    } | tar -cf - --no-recursion -T -
  ) | tar -xf - -C "$tree$build"
  mkdir -p "$tree$build/frame" "$tree$build/cli"
  cp dist/win32/tarn.dll "$tree$build/frame/tarn.dll"
  cp dist/win32/tarnw.dll "$tree$build/frame/tarnw.dll"
  cp dist/win32/tarn.exe "$tree$build/cli/tarn.exe"
  mkdir -p "$tree$source_dir/scripts" "$tree$source_dir/cmake"
  cp scripts/wine32-run scripts/paths.sh "$tree$source_dir/scripts/"
}

run_model() {
  local model=$1
  local dir=$source_dir/build/guest/$model
  rm -rf "$dir"
  mkdir -p "$dir/share/out"
  stage "$dir/share/tree"
  cp scripts/guest/run-tests.sh "$dir/share/guest-main.sh"
  {
    echo "BUILD_DIR='$build'"
    echo "WINE_DIR='$wine_dir'"
    if [ -n "${TARN_GUEST_TESTS:-}" ]; then
      echo "CTEST_ARGS='-R $TARN_GUEST_TESTS'"
    else
      echo "CTEST_ARGS='${ctest_args[$model]}'"
    fi
    echo "TARN_EXPECT_CPU='${expect[$model]}'"
    # GoogleTest's own filter and repeat count reach the guest's tests when given, so that a
    # race test can be run many times there: GTEST_FILTER='*Swapped*' GTEST_REPEAT=20.
    for name in GTEST_FILTER GTEST_REPEAT; do
      if [ -n "${!name:-}" ]; then echo "export $name='${!name}'"; fi
    done
    echo "LANG='${LANG:-C.UTF-8}'"
    echo "export LANG"
  } >"$dir/share/run.env"
  local started=$SECONDS status=0
  timeout --kill-after=20 "${limit[$model]}" qemu-system-x86_64 \
    -accel tcg,thread=multi -smp 2 -m 3072 -cpu "${cpu[$model]}" \
    -bios "$qemu_bios" -nographic -no-reboot -nic none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw quiet panic=-1 init=/sbin/tarn-init" \
    -drive "file=$image/rootfs.ext4,if=virtio,format=raw" -snapshot \
    -virtfs "local,path=$dir/share,mount_tag=tarn,security_model=none,id=tarn" \
    </dev/null >"$dir/console.log" 2>&1 || status=$?
  local out=$dir/share/out
  cp "$out/ctest.log" "$dir/ctest.log" 2>/dev/null || true
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine32-tier: $model: the guest ran past ${limit[$model]} s" >&2
    return 1
  fi
  if [ ! -f "$out/ctest.rc" ]; then
    echo "wine32-tier: $model: the guest reported no result (QEMU status $status);" \
      "see $dir/console.log and $dir/share/guest-main.log" >&2
    tail -n 20 "$dir/console.log" >&2 || true
    return 1
  fi
  sed -n '/tests passed\|tests failed/,$p' "$out/ctest.log"
  if [ "$(cat "$out/ctest.rc")" != 0 ]; then
    echo "wine32-tier: $model: tests failed; see $dir/ctest.log" >&2
    cat "$out/ctest.log" >&2
    return 1
  fi
  echo "wine32-tier: $model (-cpu ${cpu[$model]}): passed in $((SECONDS - started)) s"
}

models=("$@")
[ ${#models[@]} -gt 0 ] || models=(max nehalem)
failed=0
for model in "${models[@]}"; do
  run_model "$model" || failed=1
done
exit $failed
