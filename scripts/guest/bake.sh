# Runs once in the guest while its image is built (scripts/guest-image.sh): creates the 32-bit
# Wine prefix every test run starts from, so that no run pays for wineboot, and replaces the
# DLL copies Wine puts in it by hard links to Wine's own files. Writes /share/baked when done.
set -eux
export WINEPREFIX=/opt/tarn/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree=;mshtml='
mkdir -p /opt/tarn
date
wine wineboot --init >/share/wineboot.log 2>&1
# A crashing test program prints its backtrace and ends instead of waiting at a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >>/share/wineboot.log 2>&1
wineserver -w
test -f "$WINEPREFIX/system.reg"
du -sh "$WINEPREFIX"
date
hardlink --content "$WINEPREFIX" /usr/lib/i386-linux-gnu/wine
du -sh "$WINEPREFIX"
touch "$WINEPREFIX/.tarn-ready"
df -h /
date
touch /share/baked
