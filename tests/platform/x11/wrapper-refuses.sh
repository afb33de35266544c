#!/bin/sh
# with-window-manager.sh must not let a test count without a window manager: it fails for a
# twm that cannot start, for a server without the X fonts twm's fontset needs, and for a twm
# that is gone by the test's end; with twm running it passes the test's own exit code on.
# Each case runs on a fresh server of its own, as the X tests do.
here=$(cd "$(dirname "$0")" && pwd)
wrapper="$here/with-window-manager.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED-RC MUST-RUN REASON-PATTERN SERVER-ARGS COMMAND...
check() {
  name=$1 want=$2 must_run=$3 reason=$4 server=$5
  shift 5
  rm -f "$work/ran"
  xvfb-run -a -s "-screen 0 640x480x24 -noreset $server" "$wrapper" "$@" 2>"$work/err"
  rc=$?
  ran=no
  [ -e "$work/ran" ] && ran=yes
  said=yes
  [ -z "$reason" ] || grep -q -- "$reason" "$work/err" || said=no
  if [ "$rc" -ne "$want" ] || [ "$ran" != "$must_run" ] || [ "$said" = no ]; then
    echo "FAILED $name: exit $rc (want $want), test ran: $ran (want $must_run); its errors:" >&2
    sed 's/^/  /' "$work/err" >&2
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

# A twm that cannot start: the test is not run.
mkdir "$work/bin"
printf '#!/bin/sh\necho "twm: cannot start here" >&2\nexit 1\n' >"$work/bin/twm"
chmod +x "$work/bin/twm"
PATH="$work/bin:$PATH" check "twm that cannot start" 1 no "twm: cannot start here" "" \
  touch "$work/ran"
# No X fonts but the server's own: twm cannot open its fontset and exits.
check "server without X fonts" 1 no "unable to open fontset" "-fp built-ins" touch "$work/ran"
# twm killed while the test runs (the wrapper's own twm, the test's parent's child): the
# test ran, but does not count.
check "twm killed mid-test" 1 yes "no longer managed the screen" "" \
  sh -c "touch '$work/ran'; pkill -x -P \$PPID twm; sleep 0.5"
# With twm in charge the test's own exit code comes through.
check "test's own exit code" 3 yes "" "" sh -c "touch '$work/ran'; exit 3"

[ "$failures" -eq 0 ] || { echo "wrapper-refuses.sh: $failures of 4 cases went wrong" >&2; exit 1; }
