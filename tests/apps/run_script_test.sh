#!/usr/bin/env bash
# scripts/run's own simulator: the script starts the program only once its simulator serves, and
# says what to do when the simulator could not start (its ports taken by another scripts/run's);
# the first run of ZRKPlayer names every value its configuration needs. The script runs from a
# copy of the tree with stand-ins for the simulator and the programs on PATH (the installed
# programs' road), so no port is bound and nothing is built.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin" "$work/home"
cp "$here/../../scripts/run" "$work/tree/scripts/run"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export QT_QPA_PLATFORM=offscreen PATH="$work/bin:$PATH"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The simulator's stand-in: SIM_MODE=busy ends as the simulator does when its address is taken;
# otherwise it names its services as the simulator does and serves until stopped.
cat >"$work/bin/selvane-sim" <<'SIM'
#!/usr/bin/env bash
echo "$$" >"$SIM_PIDFILE"
if [ "${SIM_MODE:-}" = busy ]; then
  echo "selvane-sim: The bound address is already in use" >&2
  exit 1
fi
data=""
while [ $# -gt 0 ]; do
  if [ "$1" = --data ]; then data=$2; fi
  shift
done
mkdir -p "$data/mail" && : >"$data/mail/Demo.ZRK"
sleep 0.3
echo "selvane-sim: switchboard on 127.0.0.1:2207 (tcp); the audio module calls registered clients on port 2208"
echo "selvane-sim: data service on 127.0.0.1:2121, switchboard discovery on 127.0.0.1:2207 (udp)"
echo "selvane-sim: mail service on 127.0.0.1, SMTP 2525, POP 2110"
trap 'exit 0' TERM
while :; do sleep 0.1; done
SIM
# The programs' stand-in: notes that it ran, and whether the simulator was serving then.
for program in hoxclient zrkplayer tlx hoxconfig; do
  cat >"$work/bin/$program" <<PROG
#!/usr/bin/env bash
if kill -0 "\$(cat "\$SIM_PIDFILE" 2>/dev/null)" 2>/dev/null; then
  echo "$program \$* (simulator serving)" >>"\$RAN"
else
  echo "$program \$* (no simulator)" >>"\$RAN"
fi
PROG
done
chmod +x "$work/bin/"*
export SIM_PIDFILE="$work/sim.pid" RAN="$work/ran"

run() { # mode program -> output in $work/out, status in $status
  rm -f "$RAN" "$SIM_PIDFILE"
  SIM_MODE=$1 "$work/tree/scripts/run" "$2" </dev/null >"$work/out" 2>&1
  status=$?
}

# 1. The simulator's ports are taken: nothing starts, the user is told why and what to do.
for program in hoxclient tlx zrkplayer hoxconfig; do
  run busy "$program"
  [ "$status" -ne 0 ] || fail "$program: the script ended with success although its simulator did not start"
  [ ! -e "$RAN" ] || fail "$program: started without its simulator: $(cat "$RAN")"
  grep -q "did not start" "$work/out" || fail "$program: not told that the simulator did not start"
  grep -q "already in use" "$work/out" || fail "$program: the simulator's own words are not shown"
  grep -q "close the program that one started" "$work/out" || fail "$program: not told what to do"
  if grep -q "demo call arrives" "$work/out"; then fail "$program: a demo call promised"; fi
done

# 2. The simulator serves: the program starts against it, the demo call is promised, and the
#    simulator stops with the script.
run "" hoxclient
[ "$status" -eq 0 ] || { fail "hoxclient: the script failed"; cat "$work/out"; }
grep -q "hoxclient  (simulator serving)" "$RAN" 2>/dev/null || fail "hoxclient did not start against the simulator"
grep -q "demo call arrives" "$work/out" || fail "hoxclient: the demo call is not announced"
grep -q "^selvane-sim: data service on" "$work/out" || fail "the simulator's services are not shown"
for _ in $(seq 100); do kill -0 "$(cat "$SIM_PIDFILE")" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$(cat "$SIM_PIDFILE")" 2>/dev/null; then fail "the simulator outlived the script"; fi

# 3. ZRKPlayer's first run names every value its configuration window needs.
run "" zrkplayer
[ "$status" -eq 0 ] || { fail "zrkplayer: the script failed"; cat "$work/out"; }
for value in "server 127.0.0.1" "mailbox 101" "password 1234" "return e-mail address"; do
  grep -q "$value" "$work/out" || fail "zrkplayer: the first run does not name the $value"
done
grep -q "zrkplayer /C (simulator serving)" "$RAN" 2>/dev/null || fail "zrkplayer: the configuration did not open first"

if [ "$failures" -ne 0 ]; then
  echo "--- last output:"
  cat "$work/out"
  exit 1
fi
echo "scripts/run: simulator check and first-run values hold"
