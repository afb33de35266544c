#!/usr/bin/env bash
# Fails when a source file differs from what .clang-format makes of it (run by the test suite).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
find engine app avitool platform resources tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 "${CLANG_FORMAT:-clang-format}" --dry-run --Werror
