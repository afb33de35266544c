#!/bin/sh
# Runs a test program on the current X display with a window manager (twm) in charge, as
# a user's desktop has one: it maps, decorates and focuses windows, and new windows get
# their contents later than on a bare server.
twm >/dev/null 2>&1 &
wm=$!
# twm takes the screen over within moments; a test that starts earlier runs without it.
sleep 0.5
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
