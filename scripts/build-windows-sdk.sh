#!/usr/bin/env bash
# Builds the Windows SDK that Benchly's Windows build compiles and links against, from Debian's
# own source packages with Debian's mingw-w64 compiler (posix threads), and prints its folder as
# the last line of standard output (progress goes to standard error):
#   sdk=$(bash scripts/build-windows-sdk.sh)
#
# The SDK holds Qt 6 (qt6-base: Core, Gui, Widgets, Network over Schannel, Concurrent, Test, the
# windows platform plugin), QCoro's header-only coroutine types (Task, signals, futures: the
# headers of Debian's qcoro-qt6-dev, as Benchly uses nothing QCoro compiles), GoogleTest with
# GoogleMock (static),
# zlib (static, libz.a), nlohmann-json (the headers of Debian's nlohmann-json3-dev), the toolchain
# file in share/benchly/, and the mingw runtime DLLs in bin/ beside Qt's.
#
# It lives in ${BENCHLY_WINDOWS_SDK_CACHE:-/var/cache/benchly/windows-sdk}/<key>, where <key> is
# a hash of this script, cmake/mingw-w64-x86_64.cmake, the source packages used (their .dsc
# checksums), the source packages that could not be fetched, and the versions of the compiler and
# of the build machine's Qt tools. The file ".complete" in it is written last: a folder without
# it is an unfinished build, which the next run resumes (same key) or removes. A second run finds
# the finished SDK and only prints its folder.
#
# Runs as root (apt). Environment: BENCHLY_WINDOWS_SDK_CACHE (cache folder),
# BENCHLY_WINDOWS_SDK_JOBS (parallel jobs, default 2), BENCHLY_WINDOWS_SDK_KEEP_WORK=1 (keep the
# unpacked sources and build folders in <cache>/.work after a successful build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
script=$here/$(basename "$0")
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cache_root=${BENCHLY_WINDOWS_SDK_CACHE:-/var/cache/benchly/windows-sdk}
jobs=${BENCHLY_WINDOWS_SDK_JOBS:-2}
triple=x86_64-w64-mingw32

log() { echo "build-windows-sdk: $*" >&2; }
die() { log "error: $*"; exit 1; }

# What this script needs from Debian (also listed in scripts/packages.txt).
packages=(g++-mingw-w64-x86-64-posix dpkg-dev perl cmake ninja-build ccache
          qt6-base-dev qt6-base-dev-tools nlohmann-json3-dev qcoro-qt6-dev)
bash "$here/install-deps.sh" "${packages[@]}" >&2

# --- Source packages through apt -----------------------------------------------------------

# Adds deb-src beside every deb entry of the Debian sources (deb822 files and the one-line
# format), then refreshes apt's lists. Nothing happens when source records are already known.
enable_source_entries() {
  if [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
    return
  fi
  log "enabling source entries for apt"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$f"
  done
  if [ -f /etc/apt/sources.list ] && ! grep -qE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list; then
    sed -i -E 's/^([[:space:]]*)deb([[:space:]].*)$/&\n\1deb-src\2/' /etc/apt/sources.list
  fi
  apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
  [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ] || die "apt knows no source package qt6-base"
}

# Prints the versions apt knows of source package $1, newest first.
source_versions() {
  local -a sorted=()
  local v i
  while read -r v; do
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i-1]}" lt "$v"; do
      sorted[i]=${sorted[i-1]}
      i=$((i - 1))
    done
    sorted[i]=$v
  done < <(apt-cache showsrc "$1" | awk -v p="$1" '/^Package: /{ok = ($2 == p)} ok && /^Version: /{print $2}' | sort -u)
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

upstream_of() { local v=${1#*:}; v=${v%-*}; echo "${v%%+*}"; }

sources=$cache_root/sources
declare -A dsc=()   # source package -> .dsc file in $sources, for the packages fetched
missing=()          # source packages apt could not fetch

# Fetches source package $1 into $sources: the newest version apt can download whose version is
# $2 (exact) or, with $3, whose upstream version is $3. apt keeps files already fetched.
fetch_source() {
  local pkg=$1 exact=${2:-} upstream=${3:-} v
  while read -r v; do
    [ -n "$v" ] || continue
    [ -z "$exact" ] || [ "$v" = "$exact" ] || continue
    [ -z "$upstream" ] || [ "$(upstream_of "$v")" = "$upstream" ] || continue
    if (cd "$sources" && apt-get source --download-only -qq "$pkg=$v") >>"$sources/fetch.log" 2>&1; then
      dsc[$pkg]=$sources/${pkg}_${v#*:}.dsc
      return
    fi
    log "could not fetch source package $pkg $v (see $sources/fetch.log)"
  done < <(source_versions "$pkg")
  missing+=("$pkg")
}

mkdir -p "$sources"
enable_source_entries
host_qt=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
qt_upstream=$(upstream_of "$host_qt")
# Qt's host tools must be the very version of the Qt built here.
fetch_source qt6-base "$host_qt"
fetch_source googletest
fetch_source zlib
[ -n "${dsc[qt6-base]:-}" ] || die "the source of qt6-base $host_qt cannot be fetched: it must match the build machine's Qt tools"

# --- The cache key ----------------------------------------------------------------------------

recipe() {
  echo "script $(sha256sum <"$script" | cut -d' ' -f1)"
  echo "toolchain $(sha256sum <"$toolchain" | cut -d' ' -f1)"
  local p
  for p in $(printf '%s\n' "${!dsc[@]}" | sort); do
    echo "source $p $(basename "${dsc[$p]}") $(sha256sum <"${dsc[$p]}" | cut -d' ' -f1)"
  done
  for p in "${missing[@]}"; do echo "missing $p"; done
  for p in g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev-tools nlohmann-json3-dev qcoro-qt6-dev; do
    echo "tool $p $(dpkg-query -W -f='${Version}' "$p")"
  done
}
recipe_text=$(recipe)
key=$(sha256sum <<<"$recipe_text" | cut -c1-16)
prefix=$cache_root/$key

finish() {
  if [ ${#missing[@]} -gt 0 ]; then
    log "WARNING: the SDK lacks ${missing[*]}: apt could not fetch their sources (see $sources/fetch.log)"
  fi
  echo "$prefix"
  exit 0
}

[ -f "$prefix/.complete" ] && finish

# One build at a time on this machine; a run that waited may find the SDK done.
exec 9>"$cache_root/.lock"
if ! flock -n 9; then
  log "waiting for another SDK build to finish"
  flock 9
fi
[ -f "$prefix/.complete" ] && finish

# --- Build ------------------------------------------------------------------------------------

work=$cache_root/.work
if [ "$(cat "$work/key" 2>/dev/null)" = "$key" ] && [ -d "$prefix" ]; then
  log "resuming the unfinished build of $prefix"
else
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  echo "$key" >"$work/key"
fi
# Folders of other keys that never completed are leftovers of interrupted builds.
for d in "$cache_root"/*/; do
  d=${d%/}
  [[ $(basename "$d") =~ ^[0-9a-f]{16}$ ]] || continue
  [ "$d" = "$prefix" ] || [ -f "$d/.complete" ] || rm -rf "$d"
done
log "building the Windows SDK in $prefix (key $key; logs in $work)"

if command -v ccache >/dev/null; then
  # A cache of its own: rebuilding after a change of this script costs minutes, not the whole
  # Qt build, and the SDK's objects do not push the project's own out of the shared cache.
  export CCACHE_DIR=$cache_root/ccache CCACHE_MAXSIZE=4G CCACHE_BASEDIR=$cache_root CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi

# The SDK carries its own copy of the toolchain file: Qt's installed CMake files point at it.
mkdir -p "$prefix/share/benchly"
cp "$toolchain" "$prefix/share/benchly/mingw-w64-x86_64.cmake"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/share/benchly/mingw-w64-x86_64.cmake"
       -DBENCHLY_WINDOWS_SDK="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix"
       -DCMAKE_BUILD_TYPE=Release "${launcher[@]}")

timings=()
# Runs step $1 (a function) unless it finished before; its output goes to $work/$1.log.
step() {
  local name=$1 started=$SECONDS
  [ -f "$work/$name.done" ] && return
  log "$name: started $(date +%H:%M:%S) (log: $work/$name.log)"
  # In the background, so that set -e holds inside the step (a condition would switch it off).
  ("$name") >"$work/$name.log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$work/$name.log" >&2
    die "$name failed (log: $work/$name.log)"
  fi
  timings+=("$name $((SECONDS - started)) s")
  log "$name: done in $((SECONDS - started)) s"
  touch "$work/$name.done"
}

unpack() { # source package $1 into $work/src/$1, with Debian's patches applied
  # Once only: unpacking again would make an interrupted build compile everything anew.
  [ -f "$work/src/$1.unpacked" ] && return
  rm -rf "$work/src/$1"
  mkdir -p "$work/src"
  dpkg-source -x "${dsc[$1]}" "$work/src/$1"
  touch "$work/src/$1.unpacked"
}

build_zlib() {
  unpack zlib
  # Debian's tarball lacks win32/ (the DLL's resources): build and install the static library.
  cmake -S "$work/src/zlib" -B "$work/build/zlib" "${cross[@]}"
  cmake --build "$work/build/zlib" -j"$jobs" --target zlibstatic
  install -D -m644 "$work/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  install -D -m644 -t "$prefix/include" "$work/src/zlib/zlib.h" "$work/build/zlib/zconf.h"
}

build_qtbase() {
  unpack qt6-base
  # Without Direct2D, Qt 6.4 leaves the DirectWrite 3 font database out of QtGui while the
  # windows plugin still asks for it: the plugin keeps its default (GDI) font database.
  cmake -S "$work/src/qt6-base" -B "$work/build/qtbase" "${cross[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_tuiotouch=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_concurrent=ON -DFEATURE_network=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  cmake --build "$work/build/qtbase" -j"$jobs"
  cmake --install "$work/build/qtbase"
}

build_googletest() {
  unpack googletest
  # Windows threads inside GoogleTest, as its headers assume there: with pthreads found, its
  # build would define GTEST_HAS_PTHREAD for the library alone.
  cmake -S "$work/src/googletest" -B "$work/build/googletest" "${cross[@]}" \
    -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON
  cmake --build "$work/build/googletest" -j"$jobs"
  cmake --install "$work/build/googletest"
}

copy_nlohmann_json() {
  # Header-only: Debian's package serves as it is, with its CMake package files.
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

copy_qcoro_headers() {
  # Only QCoro's header-only part is used (QCoro::Task, awaiting signals and futures), so Debian's
  # headers serve as they are; the SDK's QCoro6Coro.cmake names them as an interface target.
  rm -rf "$prefix/include/qcoro6" "$prefix/lib/cmake/QCoro6Coro"
  mkdir -p "$prefix/include" "$prefix/lib/cmake/QCoro6Coro"
  cp -r /usr/include/qcoro6 "$prefix/include/"
  cat >"$prefix/lib/cmake/QCoro6Coro/QCoro6CoroConfig.cmake" <<'CMAKE'
get_filename_component(_qcoro_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET QCoro6::Coro)
  add_library(QCoro6::Coro INTERFACE IMPORTED)
  target_include_directories(QCoro6::Coro INTERFACE "${_qcoro_prefix}/include/qcoro6"
    "${_qcoro_prefix}/include/qcoro6/qcoro" "${_qcoro_prefix}/include/qcoro6/QCoro")
  target_compile_features(QCoro6::Coro INTERFACE cxx_std_20)
endif()
CMAKE
}

copy_mingw_runtime() {
  # The DLLs every C++ program of this compiler loads, from the posix-threads runtime.
  local dll path
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$("$triple-g++-posix" -print-file-name="$dll")
    [ -f "$path" ] || { echo "$dll not found"; return 1; }
    install -D -m644 "$path" "$prefix/bin/$dll"
  done
}

built=()
skipped() { printf '%s\n' "${missing[@]}" | grep -qx "$1"; }
step build_zlib; built+=(zlib)
step build_qtbase; built+=(qt6-base)
step build_googletest; built+=(googletest)
step copy_nlohmann_json; built+=(nlohmann-json3)
step copy_qcoro_headers; built+=(qcoro-headers)
step copy_mingw_runtime

{
  echo "Benchly Windows SDK $key, built $(date -u +%Y-%m-%dT%H:%M:%SZ) on $(hostname)"
  echo "built: ${built[*]}"
  echo "missing (no source from apt): ${missing[*]:-none}"
  echo "Qt modules: $(cd "$prefix/lib/cmake" && ls -d Qt6?* | sed 's/^Qt6//' | tr '\n' ' ')"
  echo "Qt plugins: $(cd "$prefix/plugins" && find . -name '*.dll' | sed 's|^\./||' | sort | tr '\n' ' ')"
  echo "build times (this run): ${timings[*]:-none}"
  echo
  echo "$recipe_text"
} >"$prefix/benchly-windows-sdk.txt"
date -u +%Y-%m-%dT%H:%M:%SZ >"$prefix/.complete"
[ "${BENCHLY_WINDOWS_SDK_KEEP_WORK:-0}" = 1 ] || rm -rf "$work"
log "done in $SECONDS s"
finish
