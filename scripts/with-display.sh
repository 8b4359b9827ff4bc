#!/usr/bin/env bash
# Runs a command on the current display, or on a fresh virtual one when there is none.
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
