# The system files the scripts name, each written once here: where Debian 12 puts them. Sourced
# by the scripts of this folder and by build.sh and test.sh; the test guest (a Debian 12 machine
# too) gets a copy beside wine32-run.
# shellcheck shell=bash disable=SC2034

# Wine's own programs, including those Debian keeps off PATH (wine64, wineserver64).
wine_dir=/usr/lib/wine
# Debian's Python, rather than whichever python3 comes first on PATH.
python3=/usr/bin/python3
# The small firmware the test guest boots with.
qemu_bios=/usr/share/qemu/qboot.rom
