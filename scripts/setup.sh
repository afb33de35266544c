#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (only what is missing), then configures
# and builds everything into build/ with GCC (Clang is for the test command's second tree,
# scripts/test.sh). Safe to run again; works from any folder.
# Liberation Sans stands in for Arial, which the layouts are sized for; Qt's translations
# give its own dialogs and key names the user's language. twm needs X fonts for its
# fontset (without recommends it gets none), and the tests under it xwininfo (x11-utils)
# to see it manage the screen and pkill (procps) to take it away; the save tests make
# small btrfs and ext2 file systems.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(cmake g++ make pkg-config clang libclang-rt-dev clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  xvfb xauth twm xdotool x11-utils xfonts-base xfonts-75dpi
  btrfs-progs e2fsprogs procps
  fonts-liberation2 qt6-translations-l10n)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Another package run (a freshly booted machine's own updates, say) may hold the package
# manager's locks: wait up to five minutes for them rather than fail at once.
apt_waiting() {
  local sudo="" deadline=$((SECONDS + 300)) log
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log="$(mktemp)"
  while true; do
    if DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 "$@" 2>"$log"; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    cat "$log" >&2
    if ! grep -qE "Could not get lock|Unable to (acquire|lock)" "$log" || [ $SECONDS -ge $deadline ]; then
      rm -f "$log"
      return 1
    fi
    echo "setup.sh: the package manager is busy; trying again in 5 s" >&2
    sleep 5
  done
}
if [ ${#missing[@]} -gt 0 ]; then
  apt_waiting update
  apt_waiting install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j"$(nproc)"

