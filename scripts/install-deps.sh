#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building and testing need, only those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev fonts-dejavu-core
  libjack-jackd2-dev jackd2 librtmidi-dev
  libgtest-dev libbenchmark-dev
  python3 python3-xlrd python3-rtmidi procps xvfb xauth
)
# Making the Debian package (./vqx package) needs dpkg-shlibdeps and file; checking it, the
# validators; compiling the sources for Windows (./vqx check-portable), MinGW-w64. None of them
# is wanted for building and testing.
case "${1:-}" in
  --package) packages+=(dpkg-dev file) ;;
  --package-check) packages+=(dpkg-dev file desktop-file-utils appstream lintian) ;;
  --portable) packages+=(g++-mingw-w64-x86-64-posix) ;;
  "") ;;
  *) echo "Usage: $0 [--package | --package-check | --portable]" >&2; exit 1 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "vqx: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "vqx: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
