# Shared by tools/test, tools/demo and tools/bench: set-up, build, and a Wine
# prefix, X display and loopback servers that belong to this run alone.
# Source it; then call ruz_build and, where windows are needed,
# ruz_start_display and ruz_start_wine. Everything started here is stopped
# when the sourcing script exits, on every path; a script adds its own steps
# to that with ruz_at_exit.
set -euo pipefail
RUZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$RUZ_ROOT/build}
export BUILD_DIR
export WINEPREFIX=$BUILD_DIR/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
RUZ_XVFB_PID=""
RUZ_SERVER_PIDS=()
RUZ_AT_EXIT=()

# ruz_at_exit COMMAND: run COMMAND (a string) when the script exits, before
# the servers, the Wine server and the display stop.
ruz_at_exit() { RUZ_AT_EXIT+=("$1"); }

ruz_cleanup() {
  # Stop what this run started, so nothing keeps the caller's output open.
  local step pid
  for step in "${RUZ_AT_EXIT[@]}"; do eval "$step" || true; done
  RUZ_AT_EXIT=()
  for pid in "${RUZ_SERVER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  RUZ_SERVER_PIDS=()
  if [ -n "$RUZ_XVFB_PID" ]; then kill "$RUZ_XVFB_PID" 2>/dev/null || true; wait "$RUZ_XVFB_PID" 2>/dev/null || true; fi
  RUZ_XVFB_PID=""
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
}
trap ruz_cleanup EXIT

# ruz_log_step LOG DESCRIPTION COMMAND...: runs COMMAND with its output in
# LOG; when it fails, shows the output and says which step failed.
ruz_log_step() {
  local log=$1 what=$2
  shift 2
  if "$@" >"$log" 2>&1; then return 0; fi
  cat "$log" >&2
  echo "$what failed (output above, also in $log)" >&2
  return 1
}

# ruz_winpath PATH: PATH as Wine's programs name it (drive Z: is "/").
ruz_winpath() { echo "Z:$1" | tr / '\\'; }

# ruz_program_folder DIR: the shipped files, RUZoridi.exe and Language\,
# copied into DIR.
ruz_program_folder() {
  cp "$BUILD_DIR/package/RUZoridi.exe" "$1/"
  cp -r "$BUILD_DIR/package/Language" "$1/"
}

# ruz_configure DIR WHAT ARGS...: the first configure of DIR (this source,
# the mingw toolchain, Release, then ARGS), its output in DIR/configure.log.
# A configure that fails leaves CMakeCache.txt behind, but not the mark
# DIR/.ruz-configured: until one has finished, every run configures again.
ruz_configure() {
  local dir=$1 what=$2
  shift 2
  ruz_log_step "$dir/configure.log" "$what" \
    cmake -S "$RUZ_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$RUZ_ROOT/cmake/toolchain-i686-mingw.cmake" \
          -DCMAKE_BUILD_TYPE=Release "$@"
  touch "$dir/.ruz-configured"
}

ruz_build() {
  "$RUZ_ROOT/tools/setup"
  mkdir -p "$BUILD_DIR"
  local configured=$BUILD_DIR/.ruz-configured
  if [ ! -f "$configured" ]; then
    ruz_configure "$BUILD_DIR" "configuring the build" "$@"
  elif [ $# -gt 0 ]; then
    rm -f "$configured"
    ruz_log_step "$BUILD_DIR/configure.log" "configuring the build" cmake "$BUILD_DIR" "$@"
    touch "$configured"
  fi
  cmake --build "$BUILD_DIR" -j"$(nproc)"
  ruz_prepare_prefix
}

# The private Wine prefix, made once. The mark is written only when every
# step has worked, so a set-up that failed half-way is done again.
ruz_prepare_prefix() {
  local ready=$WINEPREFIX/.ruz-ready log=$BUILD_DIR/wine-setup.log
  if [ ! -f "$ready" ]; then
    echo "setting up the Wine prefix in $WINEPREFIX"
    ruz_log_step "$log" "setting up the Wine prefix" ruz_make_prefix
    touch "$ready"
  fi
  ruz_link_wine_fonts
  if [ ! -f "$WINEPREFIX/.ruz-no-debugger" ]; then
    ruz_log_step "$log" "turning Wine's crash debugger off" ruz_prefix_without_debugger
    touch "$WINEPREFIX/.ruz-no-debugger"
  fi
}

# A program that crashes ends at once with a failing exit code. Wine's
# default hands it to winedbg, which can hang on a damaged process until the
# test's time-out, or wait behind a crash dialog. An empty debugger command
# (not a missing one, which means winedbg) starts none.
ruz_prefix_without_debugger() {
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f </dev/null &&
    wineserver -w
}

# Debian's Wine looks for its own fonts (fonts-wine) in the wrong folder,
# so title-bar buttons lose Marlett and dialogs Tahoma; the prefix's Fonts
# folder, which Wine always reads, gets links to them. Done on every run, so
# a prefix made before the fonts were installed gets them too.
ruz_link_wine_fonts() {
  local font
  for font in /usr/share/wine/fonts/*; do
    [ -e "$font" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] || continue
    ln -s "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
}

# Chained with &&: run as a condition, a function does not stop at a failed
# command under set -e.
ruz_make_prefix() {
  wineboot -i </dev/null && wineserver -w &&
  # Xvfb has no window manager; windows that wait for one to confirm their
  # destruction cost two seconds each. Wine then manages them itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null && wineserver -w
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

# ruz_start_server COMMAND...: starts a loopback server that prints its port
# on the first line of its output, and sets RUZ_SERVER_PORT. Fails when no
# port came within 30 s. The server stops when the script exits.
ruz_start_server() {
  local fd
  exec {fd}< <(exec "$@")
  RUZ_SERVER_PIDS+=("$!")
  RUZ_SERVER_PORT=""
  if ! read -r -t 30 RUZ_SERVER_PORT <&"$fd" || ! [[ $RUZ_SERVER_PORT =~ ^[0-9]+$ ]]; then
    echo "the server did not tell its port within 30 s: $*" >&2
    return 1
  fi
}

# The checked configuration in $BUILD_DIR/checked: the same sources and tests
# with undefined-behaviour traps, library assertions and the stack protector.
# It shares the TinyXML source and the Wine prefix of the main build (the
# prefix through a link, where its programs look for it); call ruz_build
# first.
CHECKED_DIR=$BUILD_DIR/checked
ruz_build_checked() {
  mkdir -p "$CHECKED_DIR"
  ln -sfn ../wineprefix "$CHECKED_DIR/wineprefix"
  if [ ! -f "$CHECKED_DIR/.ruz-configured" ]; then
    ruz_configure "$CHECKED_DIR" "configuring the checked build" \
      -DRUZ_CHECKED=ON -DRUZ_THIRD_PARTY_DIR="$BUILD_DIR/third_party"
  fi
  cmake --build "$CHECKED_DIR" -j"$(nproc)"
}
