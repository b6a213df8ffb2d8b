#!/bin/sh
# Runs a test binary against a private Xvfb server, so window tests neither need nor touch a
# desktop. Usage: run-with-xvfb.sh BINARY [ARGS...]; TAV_XVFB_DEPTH picks the screen depth.
set -u
depth=${TAV_XVFB_DEPTH:-24}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "${TAV_ALLOW_NO_X:-0}" = 1 ]; then
      echo "run-with-xvfb: $tool is not installed; running without a display, X tests skip (TAV_ALLOW_NO_X=1)"
      env -u DISPLAY "$@" || exit $?
      exit 77
    fi
    echo "run-with-xvfb: $tool is not installed (apt-get install xvfb xdotool)," \
         "or set TAV_ALLOW_NO_X=1 to skip the X11 tests" >&2
    exit 1
  fi
done

work=$(mktemp -d)
# -displayfd lets the server pick a free display number, so parallel runs never collide.
# -noreset: by default the server resets whenever its last client leaves, and a client that
# connects during the reset is refused or left hanging; the tests connect and leave many times.
# Wide enough for the editor at twice its size (1244 x 544).
Xvfb -displayfd 3 -screen 0 "1600x900x$depth" -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tries=0
while [ ! -s "$work/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 100 ]; then
    echo "run-with-xvfb: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done

DISPLAY=":$(head -n 1 "$work/display")" "$@"
