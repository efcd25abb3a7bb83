#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tagloom needs.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed once, only when something has to be installed.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config binutils
  # libraries
  qt6-base-dev libqt6svg6 libpcre2-dev libssl-dev libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev
  libidn2-dev libsqlite3-dev libuchardet-dev
  # the build's own generators (the named character references)
  python3
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openssl nginx-light curl wget2 time sed xvfb xauth dbus-daemon libglib2.0-bin
  # fuzzing and sanitizers with clang
  clang libclang-rt-14-dev
  # fonts metric-compatible with the windows' Arial, and the fixed-pitch
  # Japanese font of the text boxes
  fonts-liberation2 fonts-ipafont-gothic
  # the window's translations (Qt LinguistTools) and Qt's own Japanese texts
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  # manual pages, the package and its checks
  help2man dpkg-dev file lintian desktop-file-utils appstream
  # the shells whose completion of tagloom-cli the tests load
  zsh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
