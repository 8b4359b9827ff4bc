#!/usr/bin/env bash
# Runs a command on the current display, or on a fresh virtual one when there is none. Virtual
# displays are started one at a time: two xvfb-run started together can pick the same number.
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec flock "${TMPDIR:-/tmp}/mirra-virtual-display.lock" xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
