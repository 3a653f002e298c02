#!/usr/bin/env bash
# Makes docs/progress-bar.png, the README's picture of what Processor paints: the 64-bit
# tarn.dll paints its bar at 0, 0.29, 0.5 and 1 into real windows under Xvfb and wine64, and the
# pixels are read back from the X server, never drawn here.
# Usage: scripts/progress-bar-picture.sh [TARN_DLL]   (default: dist/win64/tarn.dll)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/paths.sh
source scripts/paths.sh
dll=$(realpath "${1:-dist/win64/tarn.dll}")
work=$PWD/build/progress-bar-picture
mkdir -p "$work" docs

cmake --preset win64 >/dev/null
cmake --build --preset win64 --target progress_bar_picture >/dev/null
rm -f "$work/bars.bmp"
xvfb-run -a -s "-screen 0 640x480x24" \
  scripts/wine64-run "$work/wineprefix" build/win64/progress_bar_picture.exe "$dll" "$work/bars.bmp"

# The BMP as a PNG, with nothing but the standard library.
"$python3" - "$work/bars.bmp" docs/progress-bar.png <<'EOF'
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
assert bits == 24 and height > 0, "a bottom-up 24-bit BMP"
stride = (width * 3 + 3) // 4 * 4
rows = []
for y in range(height - 1, -1, -1):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    rgb = bytearray(len(row))
    rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
    rows.append(b"\0" + bytes(rgb))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
print(f"{sys.argv[2]}: {width} x {height}")
EOF
