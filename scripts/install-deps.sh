#!/usr/bin/env bash
# Installs the Debian 12 packages Benchly needs to build, run and test, when any is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins qcoro-qt6-dev libgl-dev
  nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev libpq-dev postgresql-15 libssl-dev openssl zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-roboto-unhinted fonts-material-design-icons-iconfont
  xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11 libx11-dev
  g++-mingw-w64-x86-64 wine wine64 librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Several scripts may install at once: wait for the package lock instead of failing.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
