#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks the desktop integration there:
# every program's desktop entry (valid, with its icon, starting the installed program), the
# MIME and desktop databases brought up to date by the install, a .ZRK message recognised by
# xdg-mime on every kind of desktop, and ZRKPlayer its default application.
# Usage: desktop_install_test.sh BUILD_DIR. Exit code 77 (skipped) when a tool is missing.
set -euo pipefail
build=$1
for tool in cmake desktop-file-validate xdg-mime update-mime-database update-desktop-database; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
share="$prefix/share"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }

for program in tlx hoxclient hoxconfig zrkplayer; do
  entry="$share/applications/$program.desktop"
  if [ ! -f "$entry" ]; then
    fail "$program has no desktop entry"
    continue
  fi
  desktop-file-validate "$entry" || fail "$entry does not validate"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$program: no icon $icon.svg"
  # The menu starts the program without this prefix's bin on PATH: Exec names it whole.
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ "$exec" = "$prefix/bin/$program" ] || fail "$program: Exec=$exec is not $prefix/bin/$program"
  found=$(env PATH=/usr/bin:/bin sh -c 'command -v "$1"' sh "$exec" || true)
  [ -n "$found" ] && [ -x "$found" ] || fail "$program: Exec=$exec is not found from the menu"
done

# A prefix given relative to the folder the install runs in: the entries name the program by its
# whole path there, as the menu and xdg-open start it from any folder.
relative="$work/relative"
mkdir -p "$relative"
(cd "$relative" && env -u DESTDIR cmake --install "$build" --prefix relprefix) \
  >"$work/relative.log" 2>&1 || { cat "$work/relative.log" >&2; exit 1; }
base=$(cd "$relative" && pwd -P)
for program in tlx hoxclient hoxconfig zrkplayer; do
  entry="$relative/relprefix/share/applications/$program.desktop"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry" 2>/dev/null || true)
  [ "$exec" = "$base/relprefix/bin/$program" ] ||
    fail "$program: with a relative prefix Exec=$exec is not $base/relprefix/bin/$program"
  found=$(cd / && env PATH=/usr/bin:/bin sh -c 'command -v "$1"' sh "$exec" || true)
  [ -n "$found" ] && [ -x "$found" ] || fail "$program: Exec=$exec is not found from /"
done

# A staged install (DESTDIR) into a prefix with characters an Exec argument must quote: the
# entries name the program where the package puts it, not where it was staged.
stage="$work/stage"
odd='/opt/selvane suite$1%'
DESTDIR="$stage" cmake --install "$build" --prefix "$odd" >"$work/stage.log" 2>&1 ||
  { cat "$work/stage.log" >&2; exit 1; }
for program in tlx hoxclient hoxconfig zrkplayer; do
  entry="$stage$odd/share/applications/$program.desktop"
  desktop-file-validate "$entry" || fail "$entry does not validate"
  exec=$(python3 - "$entry" <<'PY'
import sys
line = next(l for l in open(sys.argv[1]) if l.startswith("Exec="))[5:].rstrip("\n")
# The file's string escapes, then the quoted argument's own (the desktop entry rules for Exec).
text = line.replace("\\\\", "\\")
assert text.startswith('"')
out, i = "", 1
while text[i] != '"':
    if text[i] == "\\":
        i += 1
    out += text[i]
    i += 1
print(out.replace("%%", "%"))
PY
  ) || exec=""
  [ "$exec" = "$odd/bin/$program" ] || fail "$program: staged Exec reads '$exec'"
  [ -x "$stage$exec" ] || fail "$program: the staged program $stage$exec is missing"
done

[ -f "$share/mime/mime.cache" ] || fail "the install did not update the MIME database"
grep -q "zrkplayer.desktop" "$share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the install did not update the desktop database"

# A user of the installed suite: own home, the prefix's data first, no desktop session.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_DIRS="$share:/usr/local/share:/usr/share"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
unset DISPLAY WAYLAND_DISPLAY DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG DBUS_SESSION_BUS_ADDRESS || true

# A voice message: a wave file by its content, a .ZRK by its name.
message="$work/Message.ZRK"
python3 - "$message" <<'PY'
import struct, sys
data = b"\0\0" * 800
fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

# Desktops xdg-mime asks through GIO, and those it asks through the shared MIME database's own
# tool (none named, or a desktop it does not know); KDE needs KDE's own tools.
for desktop in "" GNOME XFCE MATE LXQt openbox; do
  if [ -z "$desktop" ]; then
    type=$(env -u XDG_CURRENT_DESKTOP xdg-mime query filetype "$message" 2>&1 || true)
  else
    type=$(XDG_CURRENT_DESKTOP=$desktop xdg-mime query filetype "$message" 2>&1 || true)
  fi
  [ "$type" = "audio/x-zrk-voice-message" ] ||
    fail "xdg-mime query filetype under '${desktop:-no desktop}' gives '$type'"
done
if ! command -v mimetype >/dev/null 2>&1; then
  fail "mimetype (libfile-mimeinfo-perl) is missing: xdg-mime falls back to 'file' on desktops it does not know"
fi

default=$(xdg-mime query default audio/x-zrk-voice-message 2>&1 || true)
[ "$default" = "zrkplayer.desktop" ] || fail "the default application is '$default'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "desktop integration of the installed suite: all checks passed"
