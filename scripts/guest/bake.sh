# Runs once in the guest while its image is built (scripts/guest-image.sh): creates the 32-bit
# Wine prefix every test run starts from, so that no run pays for wineboot, and replaces the
# DLL copies Wine puts in it by hard links to Wine's own files. Writes /share/baked when done;
# Wine's messages go to /share/wineboot.log.
set -eux
export WINEPREFIX=/opt/tarn/wineprefix WINEARCH=win32 WINEDEBUG=fixme-all
export WINEDLLOVERRIDES='mscoree=;mshtml='
mkdir -p /opt/tarn
date
# wineboot's exit status says little; what counts is a prefix in which a program runs.
for attempt in 1 2; do
  wine wineboot --init >>/share/wineboot.log 2>&1 || echo "wineboot exited with $?"
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] && break
  echo "attempt $attempt left no complete prefix"
done
# A crashing test program prints its backtrace and ends instead of waiting at a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >>/share/wineboot.log 2>&1
wine cmd.exe /c exit 0 >>/share/wineboot.log 2>&1
wineserver -w
du -sh "$WINEPREFIX"
date
hardlink --content "$WINEPREFIX" /usr/lib/i386-linux-gnu/wine
du -sh "$WINEPREFIX"
touch "$WINEPREFIX/.tarn-ready"
# The blocks the copies held go back to the host as holes in the image file.
fstrim -v /
df -h /
date
touch /share/baked
