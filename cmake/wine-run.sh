#!/bin/bash
# Runs one Windows program under Wine for CTest (the cross-compiling
# emulator of the win64 build) and for the main job.
#
#   wine-run.sh RIG_DIR PROGRAM [ARGS...]
#
# RIG_DIR holds the Wine prefix and the state of the rig; WINE_RIG_DIR in the
# environment overrides it, so that tests run inside a private network
# namespace get a prefix (and so a wineserver owning the sockets) of their own.
#
# What every Windows process of the test rig gets:
#   - a prefix made once, under a lock, with fonts that show Chinese texts;
#   - no Mono or Gecko (they would prompt for downloads), WINEDEBUG=-all;
#   - LANG/LC_ALL=zh_CN.UTF-8, so the ANSI code page is 936: the wineserver
#     takes its code page from the process that starts it, so every Wine
#     process, test discovery included, must start with this environment;
#   - a persistent wineserver, so each process starts in a fraction of a second;
#   - a display: the caller's, or an Xvfb the rig starts and keeps.
# WINE_RIG_OVERRIDES adds DLL overrides, e.g. "spoolss=n".
set -euo pipefail

rig=${WINE_RIG_DIR:-$1}
shift
# Each test runs in its own build folder: a relative rig would be a new rig
# per folder, which nothing stops at the end of the run.
case "${WINE_RIG_DIR:-/}" in
  /*) ;;
  *) echo "wine-run: WINE_RIG_DIR must be an absolute path, not $WINE_RIG_DIR" >&2; exit 125 ;;
esac
mkdir -p "$rig"
rig=$(cd "$rig" && pwd)

export WINEPREFIX="$rig/prefix"
export WINEDEBUG=-all
# No debugger on a crash: the process ends instead of waiting for one.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINE_RIG_OVERRIDES:+;$WINE_RIG_OVERRIDES}"
# Set per command: bash itself would complain that the locale is missing.
zh() { env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 "$@"; }

start_display() {
  if [ -s "$rig/xvfb.pid" ] && kill -0 "$(cat "$rig/xvfb.pid")" 2>/dev/null; then
    DISPLAY=:$(cat "$rig/xvfb.display")
    return
  fi
  rm -f "$rig/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$rig/xvfb.display" </dev/null >/dev/null 2>&1 &
  echo $! >"$rig/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$rig/xvfb.display" ] && break
    sleep 0.05
  done
  [ -s "$rig/xvfb.display" ] || { echo "wine-run: Xvfb did not start" >&2; exit 125; }
  DISPLAY=:$(tr -d '\n' <"$rig/xvfb.display")
}

make_prefix() {
  zh wineboot -i </dev/null >/dev/null 2>&1
  # Dialog and caption fonts: without a replacement they fall back to fonts
  # that have no Chinese glyphs.
  local reg="$rig/fonts.reg"
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Tahoma"="WenQuanYi Micro Hei"
"MS Shell Dlg"="WenQuanYi Micro Hei"
"MS Shell Dlg 2"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"

; Bare Xvfb has no window manager to draw frames: Wine draws them itself.
[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
REG
  zh wine regedit /S "$reg" </dev/null >/dev/null 2>&1
  # Caption buttons are glyphs of the Marlett font; without it they come out
  # as the letters "0 1 r". Wine ships the font but does not find it here:
  # fonts in the prefix's Fonts folder are read at the next start.
  local marlett
  for marlett in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
    [ -f "$marlett" ] && cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/" && break
  done
  zh wineserver -w
  echo "$rig_setup" >"$WINEPREFIX/.rig-ready"
}

# Raised whenever make_prefix changes, so that prefixes made by an older
# set-up are brought up to date instead of silently lacking the change.
rig_setup=3

exec 9>"$rig/lock"
flock 9
if [ -z "${DISPLAY:-}" ]; then
  start_display
fi
export DISPLAY
if [ "$(cat "$WINEPREFIX/.rig-ready" 2>/dev/null)" != "$rig_setup" ]; then
  zh wineserver -k 2>/dev/null || true  # a server still running on the old set-up
  make_prefix
fi
# Start a persistent server (it lingers 10 minutes after the last client);
# exit status 2 means one is already running. Services that a fresh server
# starts on demand would inherit the caller's output pipes and keep them
# open, so a new server is warmed up here with its output going nowhere.
if zh wineserver -p600 </dev/null >/dev/null 2>&1; then
  zh wine wineboot </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-

exec env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine "$@"
