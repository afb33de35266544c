#!/usr/bin/env bash
# Sets up, builds and starts quirlomatix; arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
exec "$root/build/bin/quirlomatix" "$@"
