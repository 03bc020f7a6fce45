#!/usr/bin/env bash
# Without a display the program says so in one line and exits with status 1: no abort, no
# core, none of Qt's plugin advice. PROGRAM is the built ortavo-check.
set -uo pipefail
program=$1
failed=0

expect_one_line() {
  local what=$1; shift
  local output status
  output=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR "$@" "$program" 2>&1 >/dev/null)
  status=$?
  if [[ $status -ne 1 ]]; then
    echo "FAIL ($what): exit status $status, not 1"; failed=1
  fi
  if [[ $(printf '%s\n' "$output" | wc -l) -ne 1 || "$output" != "ortavo-check: no display could be opened"* ]]; then
    echo "FAIL ($what): the program printed:"; printf '%s\n' "$output"; failed=1
  fi
  [[ $failed -eq 0 ]] && echo "ok ($what): $output"
}

expect_one_line "DISPLAY not set" -u DISPLAY
# A display number nobody serves: no socket to connect to.
expect_one_line "DISPLAY names no server" DISPLAY=:64999
exit $failed
