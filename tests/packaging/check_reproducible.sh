#!/usr/bin/env bash
# Makes the Debian packages twice from the checkout's last commit, as a packager would with
# scripts/package.sh, and compares their checksums. Each time the sources are a fresh clone and
# the build folder lies outside it, in a folder of its own (WORK_DIR/one/{benchly,build}, then
# WORK_DIR/two/...), so that any path of the sources or of the build folder that reaches a
# program makes the packages differ. Only what the packages hold is built: the first time with
# the compiler cache (keyed relative to its folder, so a later run of this test finds it), the
# second time without, so that the second build compiles everything in its own folders. On a
# difference it names the files that differ.
#   check_reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS
commit=$(git -C "$source" rev-parse HEAD)
echo "commit $commit"

for side in one two; do
  clone=$work/$side/benchly
  git clone --quiet --shared --no-checkout "$source" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  # A packager's environment: no date or target of the caller's, the build folder beside the
  # sources. The cache's paths are relative to the side's folder, which holds both.
  cache=(CCACHE_BASEDIR="$work/$side" CCACHE_NOHASHDIR=1)
  if ! (cd "$clone" && env -u SOURCE_DATE_EPOCH -u BENCHLY_BUILD_TARGET -u CCACHE_BASEDIR \
          BENCHLY_BUILD_DIR="$work/$side/build" "${cache[@]}" bash scripts/package.sh) >"$work/$side.log" 2>&1; then
    tail -40 "$work/$side.log"
    echo "FAIL: scripts/package.sh in the clone $side"
    exit 1
  fi
  (cd "$work/$side/build/packages" && sha256sum ./*.deb) >"$work/$side.sha256"
  echo "-- packages made in $work/$side ($((SECONDS - started)) s)"
done

cat "$work/one.sha256"
if ! diff -u "$work/one.sha256" "$work/two.sha256"; then
  # Name what differs: each package's members, then the files of its data, then the bytes of
  # the programs that differ.
  for deb in "$work"/one/build/packages/*.deb; do
    name=$(basename "$deb")
    cmp -s "$deb" "$work/two/build/packages/$name" && continue
    for side in one two; do
      mkdir -p "$work/unpacked/$side/$name"
      dpkg-deb -R "$work/$side/build/packages/$name" "$work/unpacked/$side/$name"
      dpkg-deb -c "$work/$side/build/packages/$name" >"$work/unpacked/$side/$name.contents"
    done
    diff "$work/unpacked/one/$name.contents" "$work/unpacked/two/$name.contents" || true
    diff -rq "$work/unpacked/one/$name" "$work/unpacked/two/$name" | while read -r _ first _ second _; do
      echo "differs: ${first#"$work/unpacked/one/"}"
      cmp -l "$first" "$second" | head -5 || true
      grep -c "$work" "$first" "$second" || true
    done
  done
  echo "FAIL: the two builds of $commit made different packages"
  exit 1
fi
echo "the packages of $commit are the same from both folders ($((SECONDS - started)) s)"
rm -rf "$work"
