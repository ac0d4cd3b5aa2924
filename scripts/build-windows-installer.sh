#!/usr/bin/env bash
# Builds the Windows installer of the board with NSIS:
#   build-windows-installer.sh DIST_DIR OUT_DIR
# DIST_DIR is the program folder as it is to be installed (benchly.exe at its top); OUT_DIR
# receives Benchly-<version>-setup.exe and benchly.ico, the icon drawn from the product's SVG.
# Every file of DIST_DIR is listed into the installer, and the uninstaller removes exactly
# those files (and the folders they leave empty), nothing else of the install folder.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 DIST_DIR OUT_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")

[ -f "$dist/benchly.exe" ] || { echo "$dist has no benchly.exe" >&2; exit 1; }
command -v makensis >/dev/null || { echo "makensis missing: bash scripts/install-deps.sh" >&2; exit 1; }

version=$(sed -n 's/^project(benchly VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in $root/CMakeLists.txt" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The icon, as host/win32 draws it for benchly.exe; Debian's ImageMagick (/usr/bin) before any
# other "convert" earlier on PATH.
convert=
for candidate in /usr/bin/magick /usr/bin/convert "$(command -v magick || true)" "$(command -v convert || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    convert=$candidate
    break
  fi
done
[ -n "$convert" ] || { echo "ImageMagick missing: bash scripts/install-deps.sh" >&2; exit 1; }
rsvg-convert -w 256 -h 256 -o "$work/benchly-icon-256.png" "$root/packaging/dev.benchly.Benchly.svg"
"$convert" "$work/benchly-icon-256.png" -define icon:auto-resize=256,64,48,32,24,16 "$out/benchly.ico"
# The picture beside the welcome and finish pages (164 x 314, as the pages want it): the drawing
# on its own background colour.
"$convert" -size 164x314 'xc:#1f2a33' \( "$work/benchly-icon-256.png" -resize 128x128 \) \
  -gravity north -geometry +0+56 -composite -type TrueColor "BMP3:$work/wizard.bmp"

# Only plain files and folders, with names NSIS can quote.
odd=$(find "$dist" \( ! -type f ! -type d \) -o -name '*["$]*' -o -name '*[[:cntrl:]]*' | head -1)
[ -z "$odd" ] || { echo "cannot install $odd (not a plain file, or a name NSIS cannot quote)" >&2; exit 1; }
windows_path() { printf '%s' "${1//\//\\}"; }

# The install list: each folder, then its files. The uninstall list: every file, then the
# folders from the deepest up (RMDir leaves a folder that is not empty).
: >"$work/files.nsh"
: >"$work/unfiles.nsh"
while IFS= read -r -d '' dir; do
  rel=${dir#"$dist"}
  rel=${rel#/}
  target='$INSTDIR'
  [ -z "$rel" ] || target+="\\$(windows_path "$rel")"
  printf 'SetOutPath "%s"\n' "$target" >>"$work/files.nsh"
  while IFS= read -r -d '' file; do
    name=$(basename "$file")
    printf 'File "/oname=%s" "%s"\n' "$name" "$file" >>"$work/files.nsh"
    printf 'Delete "%s\\%s"\n' "$target" "$name" >>"$work/unfiles.nsh"
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
done < <(find "$dist" -type d -print0 | sort -z)
while IFS= read -r -d '' dir; do
  rel=${dir#"$dist/"}
  printf 'RMDir "$INSTDIR\\%s"\n' "$(windows_path "$rel")" >>"$work/unfiles.nsh"
done < <(find "$dist" -mindepth 1 -depth -type d -print0)

size_kb=$(du -sk "$dist" | cut -f1)
setup="$out/Benchly-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DOUT_FILE=$setup" "-DICON_FILE=$out/benchly.ico" \
  "-DWIZARD_BITMAP=$work/wizard.bmp" "-DFILES_NSH=$work/files.nsh" "-DUNFILES_NSH=$work/unfiles.nsh" "-DSIZE_KB=$size_kb" \
  "$root/packaging/windows/benchly.nsi"
echo "$setup"
