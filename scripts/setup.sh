#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when it is all present.
set -euo pipefail

packages=(
  cmake ninja-build g++ libtsan2 clang
  googletest libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libcli11-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth locales fp-utils
  python3 python3-pefile python3-unicorn
  qemu-system-x86 mmdebstrap e2fsprogs
  fuse3 libfuse3-dev
)

# Installs the packages named, as root or through sudo.
apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_install "${missing[@]}"
fi

# The fuzzers link clang's sanitizer and libFuzzer runtime, which Debian ships apart from clang,
# in a package named after clang's major version. Ask the installed clang where its runtime
# would be; when it is not there, install the package of that clang's version, whichever it is.
arch=$(uname -m)
runtime=$(clang -print-file-name="libclang_rt.fuzzer-${arch}.a")
if [ ! -f "$runtime" ]; then
  major=$(clang -dumpversion | cut -d. -f1)
  echo "setup: installing clang ${major}'s sanitizer runtime (libclang-rt-${major}-dev)"
  apt_install "libclang-rt-${major}-dev"
fi

# Wine takes its ANSI code page from the locale: the double-byte tests need zh_CN.UTF-8 (936),
# the tool's tests with accented names and the Unicode path tests en_US.UTF-8 (1252).
for locale_name in zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${locale_name}\.utf-\?8\$"; then
    echo "setup: generating the ${locale_name}.UTF-8 locale"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo sed -i "s/^# *\(${locale_name}.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${locale_name}.UTF-8 UTF-8" /etc/locale.gen ||
      echo "${locale_name}.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    generate=1
  fi
done
if [ -n "${generate:-}" ]; then
  $sudo locale-gen >/dev/null
fi
