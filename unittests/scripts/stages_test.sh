#!/usr/bin/env bash
# Runs stages as scripts/test does ($1 is scripts/stages) and ends the run as timeout and CI
# runners do, with a TERM or an INT sent to the script alone while a stage's command runs a
# tree of processes (one of them in a session of its own). The run must end interrupted,
# with the status of the signal, and leave none of the stage's processes running. A stage
# that fails still ends the run as failed.
set -uo pipefail
stages="$1"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stage's processes tell their pids through the fifo once they all run.
cat >"$work/tree" <<'TREE'
sleep 1000 &
in_group=$!
setsid sleep 1000 &
own_session=$!
echo "$$ $in_group $own_session" >"$1"
wait
TREE
cat >"$work/run" <<RUN
set -euo pipefail
. "$stages"
stage "first stage" true
stage "long stage" bash "$work/tree" "$work/ready"
stage "never reached" true
RUN

running() {
  local rest
  { read -r rest <"/proc/$1/stat"; } 2>/dev/null || return 1
  rest=${rest##*) }
  [ "${rest%% *}" != Z ]
}

for signal in TERM INT; do
  rm -f "$work/ready"
  mkfifo "$work/ready"
  # With job control the run is started as from a terminal, in a group of its own, and not
  # with INT ignored as a shell starts its other background commands.
  set -m
  bash "$work/run" >"$work/out" 2>&1 &
  run=$!
  set +m
  read -r pids <"$work/ready"
  kill -"$signal" "$run"
  # Only a run that hangs meets this guard; one that ends does so in a few seconds.
  (
    sleep 120 &
    trap 'kill $!; exit 0' TERM
    wait $!
    kill -KILL "$run"
  ) >/dev/null 2>&1 &
  guard=$!
  wait "$run"
  status=$?
  kill "$guard" 2>/dev/null
  wait "$guard" 2>/dev/null
  out=$(cat "$work/out")
  case $signal in TERM) want=143 ;; INT) want=130 ;; esac
  [ "$status" -eq "$want" ] || fail "$signal: exit $status, not $want: $out"
  grep -q '^interrupted    long stage$' <<<"$out" || fail "$signal: no interrupted row: $out"
  grep -qE '^ +[0-9]+ s  first stage$' <<<"$out" || fail "$signal: no row of the first stage: $out"
  grep -q 'never reached' <<<"$out" && fail "$signal: a later stage ran: $out"
  for pid in $pids; do
    if running "$pid"; then
      fail "$signal: process $pid of the stage is still running"
      kill -KILL "$pid"
    fi
  done
done

cat >"$work/run" <<RUN
set -euo pipefail
. "$stages"
stage "failing stage" false
RUN
out=$(bash "$work/run" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "failing stage: exit 0"
grep -q '^failed    failing stage$' <<<"$out" || fail "failing stage: no failed row: $out"

[ "$failures" -eq 0 ] && echo "stage runs: all passed"
exit $((failures > 0))
