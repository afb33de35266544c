#!/bin/sh
# Runs a test program on the current X display with a window manager (twm) in charge, as
# a user's desktop has one: it maps, decorates and focuses windows, and new windows get
# their contents later than on a bare server.
# The test starts only once twm manages the screen and fails when twm is gone by its end:
# a twm that cannot start (no X fonts for its fontset, say) exits at once, and the test
# would otherwise pass without any window manager.
log=$(mktemp) || exit 1
twm >/dev/null 2>"$log" &
wm=$!

fail() {
  echo "with-window-manager.sh: $1; the test needs a window manager and did not count." >&2
  # twm's own reason, without its warnings about fonts of other charsets.
  grep -v "is lacking" "$log" | head -n 5 | sed 's/^/  /' >&2
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  rm -f "$log"
  exit 1
}

# twm holds the root window's SubstructureRedirect (one client at a time can).
holds_screen() {
  kill -0 "$wm" 2>/dev/null && xwininfo -root -events 2>/dev/null | grep -qw SubstructureRedirect
}
# It takes that before it loads its fonts, and makes its own windows only after them: on
# the fresh display those are the root's only children.
managing() {
  holds_screen && ! xwininfo -root -children 2>/dev/null | grep -q "^ *0 children"
}

tries=0
until managing; do
  kill -0 "$wm" 2>/dev/null || fail "twm exited before it took the screen over"
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "twm did not take the screen over within 10 s"
  sleep 0.1
done

"$@"
rc=$?
holds_screen || fail "twm no longer managed the screen when the test ended"
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -f "$log"
exit $rc
