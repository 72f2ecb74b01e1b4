#!/usr/bin/env bash
# Runs scripts/run ($1) as a user would on a machine without a display, each time in fresh
# folders: OMBRELAY_EMULATE set and empty (no scanner), malformed (the program's message
# and a non-zero exit), and unset (the default model), and the service edition. Whether a
# scanner was found shows in the registry, where the program keeps the last scanner used.
set -uo pipefail
run="$1"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the script with OMBRELAY_EMULATE as given ("unset" for none) and the script's
# further arguments; sets status, out, err.
start() {
  root=$(mktemp -d)
  mkdir -m 700 "$root/program" "$root/registry" "$root/winreg" "$root/runtime"
  local env=(env -u DISPLAY -u WAYLAND_DISPLAY)
  if [ "$1" = unset ]; then
    env+=(-u OMBRELAY_EMULATE)
  else
    env+=(OMBRELAY_EMULATE="$1")
  fi
  env+=(OMBRELAY_PROGRAM_FOLDER="$root/program" OMBRELAY_REGISTRY_ROOT="$root/registry"
    OMBRELAY_WINDOW_REGISTRY="$root/winreg" XDG_RUNTIME_DIR="$root/runtime")
  "${env[@]}" "$run" "${@:2}" >"$root/out" 2>"$root/err"
  status=$?
  out=$(cat "$root/out")
  err=$(cat "$root/err")
}
found_scanner() {
  grep -rqa TargetID "$root/registry"
}

start ""
[ "$status" -eq 0 ] || fail "empty: exit $status: $err"
[ -s "$out" ] || fail "empty: no screenshot path printed ('$out')"
found_scanner && fail "empty: a scanner was found"
rm -rf "$root"

start "floppy:Dapne/Lumifold 2992"
[ "$status" -ne 0 ] || fail "malformed: exit 0"
case "$err" in
  *OMBRELAY_EMULATE:*floppy*) ;;
  *) fail "malformed: the program's message did not come through: '$err'" ;;
esac
rm -rf "$root"

start unset
[ "$status" -eq 0 ] || fail "unset: exit $status: $err"
found_scanner || fail "unset: the default model was not found"
rm -rf "$root"

start unset --service
[ "$status" -eq 0 ] || fail "service: exit $status: $err"
case "$out" in
  */ombrelay-service.png) [ -s "$out" ] || fail "service: no screenshot at '$out'" ;;
  *) fail "service: not the service edition's screenshot: '$out'" ;;
esac
found_scanner || fail "service: the default model was not found"
rm -rf "$root"

[ "$failures" -eq 0 ] && echo "scripts/run: all cases passed"
exit "$failures"
