# Shared by tools/test, tools/demo and tools/bench: set-up, build, and a Wine
# prefix and X display that belong to this run alone. Source it; then call
# ruz_build and, where windows are needed, ruz_start_display.
set -euo pipefail
RUZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$RUZ_ROOT/build}
export BUILD_DIR
export WINEPREFIX=$BUILD_DIR/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
RUZ_XVFB_PID=""

ruz_cleanup() {
  # Stop what this run started, so nothing keeps the caller's output open.
  if [ -n "$RUZ_XVFB_PID" ]; then kill "$RUZ_XVFB_PID" 2>/dev/null || true; wait "$RUZ_XVFB_PID" 2>/dev/null || true; fi
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}
trap ruz_cleanup EXIT

ruz_build() {
  "$RUZ_ROOT/tools/setup"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$RUZ_ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$RUZ_ROOT/cmake/toolchain-i686-mingw.cmake" \
          -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  elif [ $# -gt 0 ]; then
    cmake "$BUILD_DIR" "$@" >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j"$(nproc)"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setting up the Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  if [ ! -f "$WINEPREFIX/.ruz-unmanaged" ]; then
    # Xvfb has no window manager; windows that wait for one to confirm their
    # destruction cost two seconds each. Wine then manages them itself.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ruz-unmanaged"
  fi
  if [ ! -f "$WINEPREFIX/.ruz-no-debugger" ]; then
    # A program that crashes ends at once with a failing exit code. Wine's
    # default would hand it to winedbg, which can hang on a damaged process
    # until the test's time-out, or wait behind a crash dialog.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
      </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ruz-no-debugger"
  fi
}

# The checked configuration in $BUILD_DIR/checked: the same sources and tests
# with undefined-behaviour traps, library assertions and the stack protector.
# It shares the TinyXML source and the Wine prefix of the main build.
CHECKED_DIR=$BUILD_DIR/checked
ruz_build_checked() {
  mkdir -p "$CHECKED_DIR"
  ln -sfn ../third_party "$CHECKED_DIR/third_party"
  ln -sfn ../wineprefix "$CHECKED_DIR/wineprefix"
  if [ ! -f "$CHECKED_DIR/CMakeCache.txt" ]; then
    cmake -S "$RUZ_ROOT" -B "$CHECKED_DIR" -DCMAKE_TOOLCHAIN_FILE="$RUZ_ROOT/cmake/toolchain-i686-mingw.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DRUZ_CHECKED=ON >/dev/null
  fi
  cmake --build "$CHECKED_DIR" -j"$(nproc)"
}

# One persistent wine server and Wine's background programs, started detached
# from our output: started by a test instead, they would hold that test's
# output pipe open and CTest would wait for them. ruz_cleanup stops them.
ruz_start_wine() {
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

ruz_start_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    RUZ_XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$RUZ_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; return 0; fi
    RUZ_XVFB_PID=""
  done
  echo "no free X display found" >&2
  return 1
}
