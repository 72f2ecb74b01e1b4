#!/usr/bin/env bash
# Runs scripts/run ($1) as a user would on a machine without a display, each time in fresh
# folders: OMBRELAY_EMULATE set and empty (no scanner), malformed (the program's message
# and a non-zero exit), and unset (the default model), the service edition, a shell without
# XDG_RUNTIME_DIR, a second start while one runs, and a Ctrl+C while the window is up.
# Whether a scanner was found shows in the registry, where the program keeps the last
# scanner used.
set -uo pipefail
run="$1"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Fresh folders in $root.
new_root() {
  root=$(mktemp -d)
  mkdir -m 700 "$root/program" "$root/registry" "$root/winreg" "$root/runtime" "$root/tmp"
}
# The environment of a run in the folders of $root with OMBRELAY_EMULATE as given ("unset"
# for none), in $env; with no_runtime=1 the shell has no XDG_RUNTIME_DIR.
run_env() {
  # env takes the variables to remove before those to set.
  env=(env -u DISPLAY -u WAYLAND_DISPLAY)
  [ "$1" = unset ] && env+=(-u OMBRELAY_EMULATE)
  [ "${no_runtime:-0}" = 1 ] && env+=(-u XDG_RUNTIME_DIR)
  [ "$1" = unset ] || env+=(OMBRELAY_EMULATE="$1")
  [ "${no_runtime:-0}" = 1 ] || env+=(XDG_RUNTIME_DIR="$root/runtime")
  env+=(OMBRELAY_PROGRAM_FOLDER="$root/program" OMBRELAY_REGISTRY_ROOT="$root/registry"
    OMBRELAY_WINDOW_REGISTRY="$root/winreg" TMPDIR="$root/tmp")
}
# Runs the script with OMBRELAY_EMULATE as given and the script's further arguments in
# fresh folders; sets status, out, err.
start() {
  new_root
  run_env "$1"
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

# Without XDG_RUNTIME_DIR the script gives the program a private folder of the user's, the
# one the program would take itself, and Qt has nothing to warn of.
no_runtime=1 start unset
no_runtime=0
[ "$status" -eq 0 ] || fail "no runtime folder: exit $status: $err"
case "$err" in
  *XDG_RUNTIME_DIR*) fail "no runtime folder: Qt still warns: '$err'" ;;
esac
given="$root/tmp/ombrelay-$(id -u)"
[ -d "$given" ] && [ "$(stat -c %a "$given")" = 700 ] \
  || fail "no runtime folder: no private folder at $given"
rm -rf "$root"

# A second start while one runs hands over to it, says so and ends with 0, without the
# message of a run that took no screenshot.
new_root
run_env unset
"${env[@]}" "$run" >"$root/first.out" 2>"$root/first.err" &
first=$!
for _ in $(seq 1 300); do
  compgen -G "$root/winreg/*.win" >/dev/null && break
  sleep 0.1
done
"${env[@]}" "$run" >"$root/out" 2>"$root/err"
status=$?
err=$(cat "$root/err")
wait "$first" || fail "second start: the first run failed: $(cat "$root/first.err")"
[ "$status" -eq 0 ] || fail "second start: exit $status: $err"
case "$err" in
  *"Ombrelay is already running; its window was brought to the front."*) ;;
  *) fail "second start: not told that it runs: '$err'" ;;
esac
case "$err" in
  *"no screenshot"*) fail "second start: taken for a failed run: '$err'" ;;
esac
rm -rf "$root"

# Whether a process of group $1 still runs.
group_runs() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    line=$(cat "$stat" 2>/dev/null) || continue
    read -r -a fields <<<"${line##*) }"  # state, parent, group, ...
    [ "${fields[2]}" = "$1" ] && return 0
  done
  return 1
}

# A Ctrl+C while the window is up reaches the script's whole group, as a terminal sends it
# to its foreground job (started in a group of its own, with SIGINT at its default): the
# program, which the script starts in the background with SIGINT ignored, ends by the
# script's end signal before its X server goes, and leaves no registration behind.
new_root
run_env unset
set -m
"${env[@]}" "$run" >"$root/out" 2>"$root/err" &
group=$!
set +m
for _ in $(seq 1 300); do
  compgen -G "$root/winreg/*.win" >/dev/null && break
  sleep 0.1
done
compgen -G "$root/winreg/*.win" >/dev/null || fail "interrupted: no window: $(cat "$root/err")"
kill -INT -- "-$group"
wait "$group"
for _ in $(seq 1 300); do
  group_runs "$group" || break
  sleep 0.1
done
group_runs "$group" && fail "interrupted: the program still runs"
leftover=$(ls -A "$root/winreg")
[ -z "$leftover" ] || fail "interrupted: registrations left: $leftover"
case "$(cat "$root/err")" in
  *X11*) fail "interrupted: the X server went first: '$(cat "$root/err")'" ;;
esac
rm -rf "$root"

[ "$failures" -eq 0 ] && echo "scripts/run: all cases passed"
exit "$failures"
