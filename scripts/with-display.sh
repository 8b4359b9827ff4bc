#!/usr/bin/env bash
# Runs a command on the current display, or on a private virtual display started for it.
# Xvfb picks a free display number itself (-displayfd), so any number of these can start at once;
# without -auth it takes local connections only (-nolisten tcp), so no cookie file is needed.
set -u
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
if ! command -v Xvfb >/dev/null; then
  echo "with-display.sh: Xvfb is missing (bash scripts/deps.sh installs it)" >&2
  exit 127
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mirra-display.XXXXXX") || exit 1
xvfb_pid=""
clean_up() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_display() {
  : >"$work/number"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/number" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  # The server writes its number once it takes connections.
  for _ in $(seq 1 300); do
    if [ -s "$work/number" ] && grep -q '^[0-9]\+$' "$work/number"; then return 0; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  return 1
}

started=0
for _ in 1 2 3; do
  if start_display; then started=1; break; fi
done
if [ "$started" != 1 ]; then
  echo "with-display.sh: the virtual display did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

DISPLAY=":$(head -n1 "$work/number")" "$@"
rc=$?
exit "$rc"
