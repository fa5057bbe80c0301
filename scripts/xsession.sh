#!/usr/bin/env bash
# Starts an X session for the x11-labelled tests: Xvfb, a window manager and a
# tray host. Prints the DISPLAY it uses; `scripts/xsession.sh stop` ends it.
set -euo pipefail
state="${XSESSION_STATE:-/tmp/dolmarin-xsession}"
if [ "${1:-}" = stop ]; then
  if [ -f "$state/pids" ]; then
    while read -r p; do kill "$p" 2>/dev/null || true; done < "$state/pids"
    rm -f "$state/pids"
  fi
  exit 0
fi
mkdir -p "$state"
: > "$state/pids"
n=99
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
display=":$n"
# Auto-repeat off: a key whose release comes late on a loaded machine would
# otherwise arrive as several presses.
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension MIT-SHM -r > "$state/xvfb.log" 2>&1 &
echo $! >> "$state/pids"
for _ in $(seq 100); do
  DISPLAY="$display" xdpyinfo > /dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY="$display" openbox > "$state/openbox.log" 2>&1 &
echo $! >> "$state/pids"
DISPLAY="$display" trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 > "$state/trayer.log" 2>&1 &
echo $! >> "$state/pids"
sleep 0.5
echo "$display"
