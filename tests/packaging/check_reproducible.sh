#!/usr/bin/env bash
# Makes the Debian packages twice from the checkout's last commit, each time in a fresh clone
# in a folder of its own, with scripts/package.sh as a packager would, and compares their
# checksums. Only what the packages hold is built, and the compiler cache (keyed relative to
# each clone) gives both builds the objects compiled before. On a difference it names the
# files that differ.
#   check_reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS
commit=$(git -C "$source" rev-parse HEAD)
echo "commit $commit"

for side in first second; do
  clone=$work/$side
  git clone --quiet --shared --no-checkout "$source" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  # A packager's environment: no date, build folder or target of the caller's.
  if ! (cd "$clone" && env -u SOURCE_DATE_EPOCH -u BENCHLY_BUILD_DIR -u BENCHLY_BUILD_TARGET \
          CCACHE_BASEDIR="$clone" CCACHE_NOHASHDIR=1 bash scripts/package.sh) >"$work/$side.log" 2>&1; then
    tail -40 "$work/$side.log"
    echo "FAIL: scripts/package.sh in the $side clone"
    exit 1
  fi
  (cd "$clone/build/packages" && sha256sum ./*.deb) >"$work/$side.sha256"
  echo "-- packages made in the $side clone ($((SECONDS - started)) s)"
done

cat "$work/first.sha256"
if ! diff -u "$work/first.sha256" "$work/second.sha256"; then
  # Name what differs: each package's members, then the files of its data.
  for deb in "$work"/first/build/packages/*.deb; do
    name=$(basename "$deb")
    other=$work/second/build/packages/$name
    cmp -s "$deb" "$other" && continue
    for side in first second; do
      mkdir -p "$work/unpacked/$side/$name"
      dpkg-deb -R "$work/$side/build/packages/$name" "$work/unpacked/$side/$name"
      dpkg-deb -c "$work/$side/build/packages/$name" >"$work/unpacked/$side/$name.contents"
    done
    diff "$work/unpacked/first/$name.contents" "$work/unpacked/second/$name.contents" || true
    diff -rq "$work/unpacked/first/$name" "$work/unpacked/second/$name" || true
  done
  echo "FAIL: the two builds of $commit made different packages"
  exit 1
fi
echo "the packages of $commit are the same from both folders ($((SECONDS - started)) s)"
rm -rf "$work"
