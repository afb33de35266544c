#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (GUI tests without a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
status=0
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
# The file readers' tests once more, built with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer.
(cd "$root/build-clang" && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
exit $status
