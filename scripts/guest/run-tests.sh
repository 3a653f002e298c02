# Runs in the test guest for scripts/wine32-tier.sh, handed in through the 9p share as
# /share/guest-main.sh. Copies the staged 32-bit test build to the same absolute paths it has on
# the host (the CTest files and the test programs name those paths), lets the build's Wine
# prefix be the prefix baked into the image, starts an X server for the window tests and runs
# CTest there. Results: /share/out/ctest.log, junit.xml and ctest.rc (CTest's exit status); a
# run that writes no ctest.rc has failed.
set -u
. /share/run.env
out=/share/out
mkdir -p "$out"
cp -a /share/tree/. /
ln -sfn /opt/tarn/wineprefix "$BUILD_DIR/wineprefix"

Xvfb :0 -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
for _ in $(seq 150); do
  [ -S /tmp/.X11-unix/X0 ] && break
  sleep 0.2
done
export DISPLAY=:0 TARN_EXPECT_CPU

cd "$BUILD_DIR" || exit 1
echo "tarn-guest: ctest $CTEST_ARGS" >/dev/console
# shellcheck disable=SC2086 # CTEST_ARGS holds several arguments
ctest --parallel 2 --output-on-failure --no-tests=error --output-junit "$out/junit.xml" \
  $CTEST_ARGS >"$out/ctest.log" 2>&1
rc=$?
"$WINE_DIR/wineserver" -k 2>/dev/null
echo "$rc" >"$out/ctest.rc"
echo "tarn-guest: ctest exited with $rc" >/dev/console
