#!/usr/bin/env bash
# Builds Benchly for Windows on this Linux machine and puts the runnable program in dist/:
#   bash scripts/build-windows.sh
# dist/ then holds benchly.exe, benchly_engine.dll, the nine plug-in DLLs, data/app.dll,
# benchly-cli.exe, the Qt DLLs with the platform, TLS and image plug-ins Benchly uses, and the
# mingw runtime DLLs: copy the folder to a Windows machine and start benchly.exe. The installer
# build-windows/installer/Benchly-<version>-setup.exe installs it.
#
# Steps: the Windows SDK (scripts/build-windows-sdk.sh: built once, then found in its cache),
# the native asset generator (in the native build folder), the cross build into build-windows/
# with its Windows test programs, and the copy into dist/.
#
# Environment: BENCHLY_BUILD_DIR (native build folder, default build), BENCHLY_WINDOWS_BUILD_DIR
# (default build-windows), BENCHLY_WINDOWS_DIST (default dist), BENCHLY_WINDOWS_SDK (an SDK
# folder to use instead of the script's).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
native=${BENCHLY_BUILD_DIR:-build}
cross=${BENCHLY_WINDOWS_BUILD_DIR:-build-windows}
dist=${BENCHLY_WINDOWS_DIST:-dist}

log() { echo "build-windows: $*" >&2; }

sdk=${BENCHLY_WINDOWS_SDK:-$(bash scripts/build-windows-sdk.sh)}
[ -f "$sdk/.complete" ] || { log "no finished SDK in $sdk"; exit 1; }

# The asset generator runs during the build, so it comes from the native build.
if [ ! -f "$native/build.ninja" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" --target benchly_assetgen >/dev/null

cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DBENCHLY_WINDOWS_SDK="$sdk" \
  -DBENCHLY_HOST_TOOLS_DIR="$(cd "$native" && pwd)/tools" -DBENCHLY_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$cross"

# --- dist/ --------------------------------------------------------------------------------------
rm -rf "$dist"
mkdir -p "$dist/data"
bin=$cross/bin
cp "$bin/benchly.exe" "$bin/benchly-cli.exe" "$bin/benchly_engine.dll" "$dist/"
cp "$bin"/benchly_plugin_*.dll "$dist/"
cp "$bin/data/app.dll" "$dist/data/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do
  cp "$sdk/bin/$dll.dll" "$dist/"
done
cp "$sdk/bin/libstdc++-6.dll" "$sdk/bin/libgcc_s_seh-1.dll" "$sdk/bin/libwinpthread-1.dll" "$dist/"
# Qt finds its plug-ins in these folders beside the executable.
for plugin in platforms/qwindows.dll tls/qschannelbackend.dll imageformats/qjpeg.dll imageformats/qico.dll \
              imageformats/qgif.dll styles/qwindowsvistastyle.dll; do
  if [ -f "$sdk/plugins/$plugin" ]; then
    mkdir -p "$dist/$(dirname "$plugin")"
    cp "$sdk/plugins/$plugin" "$dist/$plugin"
  fi
done
[ -f "$dist/platforms/qwindows.dll" ] || { log "the SDK has no platforms/qwindows.dll"; exit 1; }
[ -f "$dist/tls/qschannelbackend.dll" ] || { log "the SDK has no tls/qschannelbackend.dll"; exit 1; }
log "the Windows program is in $dist/ ($(du -sh "$dist" | cut -f1))"

# The installer: build-windows/installer/Benchly-<version>-setup.exe.
bash scripts/build-windows-installer.sh "$dist" "$cross/installer"
