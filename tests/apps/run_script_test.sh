#!/usr/bin/env bash
# scripts/run's roads as a user meets them, on a desktop display (with_window_manager.sh):
# the programs by the README's names in any case, a name that is none and --help (nothing is
# started, the script's own usage), a display that does not answer (said before anything is built
# or started), the simulator's start (the program starts only once it serves; ports taken are
# explained), ZRKPlayer's configuration offered while its values are missing, and the user
# stopping there, by Ctrl+C or Cancel in the real configuration window (driven by the tests' hand):
# nothing more starts, the simulator stops.
#
#   run_script_test.sh [ZRKPLAYER TEST_PLUGINS]   (without them, the real window's rows are skipped)
#
# The script runs from a copy of the tree with stand-ins for the simulator and the programs on
# PATH (the installed programs' road), so no port is bound and nothing is built.
set -u
here=$(cd "$(dirname "$0")" && pwd)
real_player=${1:-}
plugins=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin" "$work/home"
cp "$here/../../scripts/run" "$work/tree/scripts/run"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PATH="$work/bin:$PATH"
unset WAYLAND_DISPLAY
if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no display; ctest runs this test through with_window_manager.sh"
  exit 1
fi
SETTINGS="$XDG_CONFIG_HOME/ZRKPlayer/Settings.ini"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  echo "--- its output:"
  cat "$work/out"
  echo "---"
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
# The programs' stand-ins: each notes that it ran, and whether the simulator was serving then.
# ZRKPlayer's configuration (/C) stores ZRK_STORES when given (as its OK would), or is the real
# window driven by the hand's ZRK_STEPS.
for program in hoxclient zrkplayer tlx hoxconfig; do
  cat >"$work/bin/$program" <<PROG
#!/usr/bin/env bash
if kill -0 "\$(cat "\$SIM_PIDFILE" 2>/dev/null)" 2>/dev/null; then
  echo "$program \$* (simulator serving)" >>"\$RAN"
else
  echo "$program \$* (no simulator)" >>"\$RAN"
fi
if [ "$program" = zrkplayer ] && [ "\${1:-}" = /C ]; then
  if [ -n "\${ZRK_STORES:-}" ]; then
    mkdir -p "\$(dirname "\$SETTINGS")" && printf '%b' "\$ZRK_STORES" >"\$SETTINGS"
  elif [ -n "\${ZRK_STEPS:-}" ]; then
    export SUITE_TEST_STEPS=\$ZRK_STEPS QT_PLUGIN_PATH=\$PLUGINS QT_QPA_GENERIC_PLUGINS=suitetesthand
    exec "\$REAL_PLAYER" /C
  fi
fi
PROG
done
# scripts/build-release's stand-in, for the road that builds: notes that it ran.
cat >"$work/tree/scripts/build-release" <<'BUILD'
#!/usr/bin/env bash
echo built >>"$BUILT"
exit 1
BUILD
chmod +x "$work/bin/"* "$work/tree/scripts/build-release"
export SIM_PIDFILE="$work/sim.pid" RAN="$work/ran" BUILT="$work/built" SETTINGS
export REAL_PLAYER="$real_player" PLUGINS="$plugins"

fresh() {
  rm -f "$RAN" "$SIM_PIDFILE" "$BUILT"
}
# run [VAR=value...] -- ARGUMENTS: the script with the variables set; its output in $work/out,
# its status in $status.
run() {
  local vars=()
  while [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  fresh
  # A bound only for a script that hangs, far beyond any run's time.
  timeout -k 10 180 env "${vars[@]}" "$work/tree/scripts/run" "$@" </dev/null >"$work/out" 2>&1
  status=$?
  if [ "$status" -eq 124 ]; then fail "'scripts/run $*' did not end"; fi
}
said() { grep -qF -- "$1" "$work/out"; }
ran() { [ -e "$RAN" ] && grep -qF -- "$1" "$RAN"; }
started_nothing() { # what: no program, no simulator, no build
  if [ -e "$RAN" ]; then fail "$1: a program started: $(cat "$RAN")"; fi
  if [ -e "$SIM_PIDFILE" ]; then fail "$1: the simulator started"; fi
  if [ -e "$BUILT" ]; then fail "$1: the suite was built"; fi
}
sim_gone() { # what: the simulator, once started, has ended with the script
  local pid
  pid=$(cat "$SIM_PIDFILE" 2>/dev/null) || {
    fail "$1: the simulator never started"
    return
  }
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  fail "$1: the simulator outlived the script"
  kill "$pid" 2>/dev/null
}
configured() { # the values the demo needs, stored as the settings file holds them
  mkdir -p "$(dirname "$SETTINGS")"
  printf '[HKEY_CURRENT_USER\\SOFTWARE\\ZRKPlayer\\Settings]\n"Server"="127.0.0.1"\n"Mailbox"="101"\n"Password"="PROT1:c2VjcmV0"\n' >"$SETTINGS"
}

# 1. The programs by the README's names, in any case, and TLX without one: each starts against
#    the simulator, with the rest of the command line.
configured
for case in "tlx:" "tlx:TLX" "tlx:tlx" "tlx:Tlx --server" "hoxclient:HoxClient" \
  "hoxclient:HOXCLIENT" "hoxconfig:HoxConfig" "hoxconfig:hoxconfig" "zrkplayer:ZRKPlayer x.ZRK" \
  "zrkplayer:zrkplayer"; do
  program=${case%%:*}
  read -ra words <<<"${case#*:}"
  run -- "${words[@]}"
  [ "$status" -eq 0 ] || fail "'scripts/run ${case#*:}' failed ($status)"
  first=$(head -n1 "$RAN" 2>/dev/null)
  [[ $first == "$program "*"(simulator serving)" ]] ||
    fail "'scripts/run ${case#*:}' started '$first', not $program against the simulator"
  if [ "${case#*:}" = "Tlx --server" ]; then
    ran "tlx --server 127.0.0.1:2121 --server (simulator serving)" || fail "TLX's arguments were not passed on"
  fi
  sim_gone "'scripts/run ${case#*:}'"
done

# 2. A name that is no program is refused with the list, and --help gives the script's own usage:
#    nothing is built or started.
mkdir "$work/tree/build-release" # the road that would build
for name in HoxClnt zrk --server -x ""; do
  run -- "$name"
  [ "$status" -eq 2 ] || fail "'scripts/run \"$name\"' ended with $status, not 2"
  said "there is no program \"$name\"" || fail "'scripts/run \"$name\"': the name is not refused"
  said "TLX, HoxClient, HoxConfig and" || fail "'scripts/run \"$name\"': the programs are not listed"
  started_nothing "'scripts/run \"$name\"'"
done
for option in --help -h -H; do
  run -- "$option"
  [ "$status" -eq 0 ] || fail "'scripts/run $option' ended with $status"
  [ "$(head -n1 "$work/out")" = "Usage: scripts/run [PROGRAM [ARGUMENT...]]" ] ||
    fail "'scripts/run $option' does not give the script's usage"
  for program in TLX HoxClient HoxConfig "ZRKPlayer [FILE]"; do
    said "  $program " || fail "'scripts/run $option' does not name $program"
  done
  started_nothing "'scripts/run $option'"
done

# 3. A display that does not answer, or none: said before anything is built or started, with
#    what to do.
free=900
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in "DISPLAY=:$free" "DISPLAY=" "WAYLAND_DISPLAY=wayland-gone"; do
  run -u QT_QPA_PLATFORM "DISPLAY=" "$display" -- hoxclient
  [ "$status" -ne 0 ] || fail "$display: the script ended with success"
  started_nothing "$display"
  said "xvfb-run -a scripts/run" || fail "$display: not told what to do"
  said "Nothing was built or started" || fail "$display: not told that nothing started"
done
run -u QT_QPA_PLATFORM "DISPLAY=:$free" -- tlx
said "the display \":$free\" does not answer" || fail "the display that does not answer is not named"
said "unable to open display" || fail "the X client's own words are not shown"
rmdir "$work/tree/build-release"

# 4. The simulator's ports are taken: nothing starts, the user is told why and what to do.
for program in hoxclient tlx zrkplayer hoxconfig; do
  run SIM_MODE=busy -- "$program"
  [ "$status" -ne 0 ] || fail "$program: the script ended with success although its simulator did not start"
  [ ! -e "$RAN" ] || fail "$program: started without its simulator: $(cat "$RAN")"
  said "did not start" || fail "$program: not told that the simulator did not start"
  said "already in use" || fail "$program: the simulator's own words are not shown"
  said "close the program that one started" || fail "$program: not told what to do"
  if said "demo call arrives"; then fail "$program: a demo call promised"; fi
done

# 5. The simulator serves: the program starts against it, the demo call is promised, and the
#    simulator stops with the script.
run -- hoxclient
[ "$status" -eq 0 ] || fail "hoxclient: the script failed"
ran "hoxclient  (simulator serving)" || fail "hoxclient did not start against the simulator"
said "demo call arrives" || fail "hoxclient: the demo call is not announced"
said "selvane-sim: data service on" || fail "the simulator's services are not shown"
sim_gone "hoxclient"

# 6. ZRKPlayer: the configuration comes first, every run, while the file does not give the server,
#    the mailbox or the password (blank, the store's marker of a missing value, or not there;
#    names as the store compares them, the last one standing); a configuration left without them
#    stops the script, naming what is missing, and nothing more starts.
header='[HKEY_CURRENT_USER\\SOFTWARE\\ZRKPlayer\\Settings]\r\n'
all='"Server"="127.0.0.1"\r\n"Mailbox"="101"\r\n"Password"="PROT1:c2VjcmV0"\r\n'
while IFS='|' read -r stored missing; do
  mkdir -p "$(dirname "$SETTINGS")"
  rm -f "$SETTINGS"
  if [ "$stored" != none ]; then printf '%b' "$stored" >"$SETTINGS"; fi
  run -- zrkplayer
  if [ -z "$missing" ]; then
    [ "$status" -eq 0 ] || fail "[$stored]: the script failed ($status)"
    if ran "zrkplayer /C"; then fail "[$stored]: the configuration was offered though its values are there"; fi
    ran "zrkplayer $XDG_DATA_HOME/selvane-sim/mail/Demo.ZRK (simulator serving)" ||
      fail "[$stored]: the demo message was not opened"
  else
    [ "$status" -eq 1 ] || fail "[$stored]: the script ended with $status, not 1"
    ran "zrkplayer /C (simulator serving)" || fail "[$stored]: the configuration was not offered"
    for value in "server 127.0.0.1" "mailbox 101" "password 1234" "return e-mail address"; do
      said "$value" || fail "[$stored]: the configuration's $value is not named"
    done
    said "ZRKPlayer is not configured: $missing not set" || fail "[$stored]: $missing not named"
    said "scripts/run zrkplayer offers it again" || fail "[$stored]: not told where it is set"
    [ "$(wc -l <"$RAN")" -eq 1 ] || fail "[$stored]: more started after the configuration: $(cat "$RAN")"
  fi
  sim_gone "[$stored]"
done <<ROWS
none|"Voice Server Name", "Mailbox Number" and "Mailbox Password"
$header|"Voice Server Name", "Mailbox Number" and "Mailbox Password"
$header$all|
$header"SERVER"="127.0.0.1"\n"mailbox"="101"\n"PassWord"="PROT1:c2VjcmV0"\n|
$header$all"Server"=""\r\n|"Voice Server Name"
$header$all"Mailbox"="   "\r\n|"Mailbox Number"
$header$all"Password"="ZRKDefault"\r\n|"Mailbox Password"
$header"Server"=""\r\n"Mailbox"=""\r\n"Password"="PROT1:c2VjcmV0"\r\n|"Voice Server Name" and "Mailbox Number"
ROWS
# The configuration stores the values (its OK): the message opens after it.
rm -f "$SETTINGS"
run "ZRK_STORES=$header$all" -- zrkplayer
[ "$status" -eq 0 ] || fail "configured at the first run: the script failed ($status)"
[ "$(cat "$RAN" 2>/dev/null)" = "zrkplayer /C (simulator serving)
zrkplayer $XDG_DATA_HOME/selvane-sim/mail/Demo.ZRK (simulator serving)" ] ||
  fail "configured at the first run: not the configuration, then the message"
sim_gone "configured at the first run"

# 7. ZRKPlayer's FILE is the user's, named from the folder the script was run from: a name alone,
#    one with ./ or a folder, and an absolute one each open that file, not a new recording.
configured
mkdir -p "$work/msgs/sub"
: >"$work/msgs/Voice.ZRK"
: >"$work/msgs/sub/Other.ZRK"
for case in "Voice.ZRK:$work/msgs/Voice.ZRK" "./Voice.ZRK:$work/msgs/Voice.ZRK" \
  "sub/Other.ZRK:$work/msgs/sub/Other.ZRK" "$work/msgs/sub/Other.ZRK:$work/msgs/sub/Other.ZRK"; do
  given=${case%%:*}
  cd "$work/msgs" || exit 1
  run -- zrkplayer "$given"
  cd "$here" || exit 1
  [ "$status" -eq 0 ] || fail "'scripts/run zrkplayer $given' failed ($status)"
  opened=$(sed -n 's/^zrkplayer \(.*\) (simulator serving)$/\1/p' "$RAN" 2>/dev/null)
  # The program runs from the script's tree: only a whole path names the user's file there.
  [[ $opened == /* ]] && [ "$(readlink -f -- "$opened")" = "${case#*:}" ] ||
    fail "'scripts/run zrkplayer $given' from the file's folder opened '$opened', not ${case#*:}"
done

# 8. The real configuration window: Cancel stops the script (and the next run offers it again),
#    as does Ctrl+C in the terminal, which reaches the script and the window's program alike.
if [ -z "$real_player" ] || [ ! -x "$real_player" ] ||
  [ ! -e "$plugins/generic/libsuite_test_hand.so" ]; then
  echo "SKIP (rows of the real configuration window): zrkplayer or the tests' hand is not built"
else
  rm -f "$SETTINGS"
  # The configuration alone ends with its "unloading" box.
  cancel=$'frmConfig => click:cmdCancel\nMsgBox|unloading => click:OK'
  for attempt in first second; do
    run "ZRK_STEPS=$cancel" -- zrkplayer
    said "hand: step 1: frmConfig => click:cmdCancel" || fail "Cancel ($attempt run): the hand did not press it"
    [ "$status" -eq 1 ] || fail "Cancel ($attempt run): the script ended with $status, not 1"
    said "ZRKPlayer is not configured:" || fail "Cancel ($attempt run): the missing values not named"
    said "server 127.0.0.1" || fail "Cancel ($attempt run): the configuration's values not named"
    [ "$(cat "$RAN" 2>/dev/null)" = "zrkplayer /C (simulator serving)" ] ||
      fail "Cancel ($attempt run): not the configuration alone: $(cat "$RAN" 2>/dev/null)"
    sim_gone "Cancel ($attempt run)"
  done

  fresh
  rm -f "$SETTINGS"
  # The script in a process group of its own, as a terminal's foreground job is.
  ZRK_STEPS="frmConfig => note" setsid "$work/tree/scripts/run" zrkplayer </dev/null >"$work/out" 2>&1 &
  script=$!
  up=""
  for _ in $(seq 1200); do
    if said "hand: step 1: frmConfig => note"; then
      up=1
      break
    fi
    kill -0 "$script" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$up" ]; then
    fail "Ctrl+C: the configuration window did not come up"
    kill -KILL -- -"$script" 2>/dev/null
  else
    kill -INT -- -"$script"
  fi
  wait "$script"
  status=$?
  [ "$status" -ge 128 ] || fail "Ctrl+C: the script ended with $status, not as stopped"
  said "scripts/run: stopped; nothing more is started." || fail "Ctrl+C: not told that it stopped"
  [ "$(cat "$RAN" 2>/dev/null)" = "zrkplayer /C (simulator serving)" ] ||
    fail "Ctrl+C: more started after the configuration: $(cat "$RAN" 2>/dev/null)"
  sim_gone "Ctrl+C"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "scripts/run: names, usage, display, simulator and ZRKPlayer's configuration roads hold"
