#!/usr/bin/env bash
# Takes the README's picture of Wireshark capturing kline-sim's session live through
# tarvel-extcap: Debian's wireshark on a virtual X display, the extcap and the dissector installed
# (by tarvel-extcap --install) into a throw-away home of their own.
# Installs what it needs (wireshark-qt, Xvfb, x11-utils, ImageMagick, xdotool) if missing.
# Usage: scripts/screenshot-wireshark.sh [build folder] [picture.png]
set -euo pipefail
"$(dirname "$0")/install-deps.sh" wireshark-qt x11-utils imagemagick xdotool
build=$(realpath "${1:-build}")
shot=$(realpath -m "${2:-docs/wireshark-live.png}")

work=$(mktemp -d)
display=:$((RANDOM % 400 + 100))
export XDG_CONFIG_HOME=$work/config HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$build/tools/tarvel-extcap" --install >/dev/null
# Wireshark's first start asks nothing: no update check, no welcome tips, a recent list of one.
mkdir -p "$XDG_CONFIG_HOME/wireshark"
printf 'gui.update.enabled: FALSE\ncapture.auto_scroll: FALSE\n' >"$XDG_CONFIG_HOME/wireshark/preferences"
printf 'gui.geometry_main_x: 0\ngui.geometry_main_y: 0\ngui.geometry_main_width: 1100\ngui.geometry_main_height: 720\n' \
    >"$XDG_CONFIG_HOME/wireshark/recent_common"

Xvfb "$display" -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    for p in ${app:-} ${sim:-}; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done

# The simulator waits for its cue, so the session starts once the capture runs.
mkfifo "$work/cue"
"$build/tools/kline-sim" kwp2000 --hold <"$work/cue" >"$work/sim.out" 2>&1 &
sim=$!
exec 3>"$work/cue"
until [ -s "$work/sim.out" ]; do sleep 0.05; done
pty=$(head -1 "$work/sim.out")

wireshark -i kline -o "extcap.kline.port:$pty" -k >/dev/null 2>&1 &
app=$!
until xwininfo -root -tree 2>/dev/null | grep -q 'Capturing from'; do sleep 0.1; done
echo go >&3
sleep 3  # about fifteen messages of the session
# Pick StartCommunication's positive response and open its tree, so the details and bytes panes
# show a decoded message. Places in the window as recent_common lays it out.
xdotool mousemove 300 162 click 1
sleep 0.5
xdotool mousemove 200 ${details_y:-430} click 1 key shift+Right
sleep 1
import -window root -crop 1100x720+0+0 +repage "$shot"
echo "screenshot: $shot"
