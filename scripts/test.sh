#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (GUI tests without a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# A second tree, built with Clang (warnings are errors there, so the code keeps building
# with both compilers) under AddressSanitizer and UndefinedBehaviorSanitizer, for the
# tests of the code that reads files.
cmake -S "$root" -B "$root/build-clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-Werror \
  -DQX_READER_SANITIZERS=ON
cmake --build "$root/build-clang" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
(cd "$root/build-clang" && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
exit $status
