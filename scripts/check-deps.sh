#!/usr/bin/env bash
# Checks that everything the build took from the system comes from a Debian package that
# scripts/packages.txt lists or that one of those pulls in, so that install-deps.sh sets up
# a fresh machine completely. Run after the build:
#   check-deps.sh [--packages FILE] [--verbose] [BUILD_DIR]
# What the build used:
#   - every file outside the source and build folders that the build files name: the CMake
#     package configuration and find modules the configure step read (build.ninja re-runs
#     CMake when any of them changes), compilers, tools and the libraries linked;
#   - the system headers in the compiler's dependency data (ninja -t deps);
#   - programs and files found by the configure step (CMakeCache.txt), pkg-config modules;
#   - the shared libraries the built programs load (ldd);
#   - the programs that the scripts and the tests run.
# Each file is mapped to its package through dpkg's file lists (what dpkg -S reads); the
# packages allowed are the listed ones, every package they depend on recursively
# (apt-cache depends --recurse over the installed packages) and the packages of priority
# "required" that every Debian system has. That closure is cached in BUILD_DIR/deps-check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages_file=$root/scripts/packages.txt
verbose=0
build=
while [ $# -gt 0 ]; do
  case "$1" in
    --packages) packages_file=$(realpath "$2"); shift 2 ;;
    --verbose) verbose=1; shift ;;
    -*) echo "usage: check-deps.sh [--packages FILE] [--verbose] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-${BENCHLY_BUILD_DIR:-build}}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
build=$(realpath "$build")
if [ ! -f "$build/build.ninja" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  echo "check-deps: $build is not a configured Ninja build folder" >&2
  exit 2
fi
cache_dir=$build/deps-check
mkdir -p "$cache_dir"
tmp=$(mktemp -d)
trap '[ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"' EXIT

log() { [ "$verbose" = 1 ] && echo "check-deps: $*" >&2 || true; }

# --- The packages allowed: the list, what it pulls in, and the required base system. -------
sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$packages_file" | sort -u > "$tmp/listed"
key=$( { cat "$tmp/listed"; stat -c %Y /var/lib/dpkg/status; } | sha256sum | cut -c1-16)
closure=$cache_dir/closure-$key
if [ ! -s "$closure" ]; then
  log "computing the closure of $(wc -l < "$tmp/listed") listed packages"
  {
    cat "$tmp/listed"
    # Nodes of the dependency tree start at the line's beginning; <name> is a virtual package.
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances $(cat "$tmp/listed") 2>/dev/null |
      grep -v '^[[:space:]]' | tr -d '<>' | sed 's/:.*//'
    dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }'
  } | sort -u > "$closure.tmp"
  mv "$closure.tmp" "$closure"
  # Keep only the current closure and the one of another list (the check's own test).
  ls -t "$cache_dir"/closure-* 2>/dev/null | tail -n +3 | xargs -r rm -f
fi

# --- What the build used. -----------------------------------------------------------------
# Each line: a path (or a bare program name for "prog:") and where it was seen.
used=$tmp/used
: > "$used"

# Files named by the build files: CMake files read at configure, compilers, linked libraries.
find "$build" -maxdepth 3 -name '*.ninja' -print0 |
  xargs -0 cat | tr ' "=' '\n\n\n' | grep -o '^/[^$:;,]*' | sort -u |
  sed 's|$|\tbuild files|' >> "$used"

# System headers from the compiler's dependency data.
ninja -C "$build" -t deps 2>/dev/null | awk '/^    \// { print $1 }' | sort -u |
  sed 's|$|\theaders (ninja -t deps)|' >> "$used"

# Programs found by the configure step (a test whose program is missing is left out of the
# build silently). Libraries it found count only when linked: they are in the build files.
sed -n 's/^[A-Za-z0-9_.+-]*:\(FILEPATH\|PATH\|STRING\|INTERNAL\)=\(\/.*\)$/\2/p' "$build/CMakeCache.txt" |
  tr ';' '\n' | sort -u | while read -r p; do
    if [ -f "$p" ] && [ -x "$p" ]; then
      case "$p" in *.so|*.so.*) ;; *) printf '%s\tCMakeCache.txt\n' "$p" ;; esac
    fi
  done >> "$used"

# pkg-config modules that the configure step required (a module looked up QUIET is optional:
# when the build uses what it found, its libraries and headers are in the build files).
if command -v pkg-config >/dev/null; then
  for module in $(sed -n 's/^__pkg_config_arguments_[^=]*=\(.*\)$/\1/p' "$build/CMakeCache.txt" |
                    grep -v '\(^\|;\)QUIET\(;\|$\)' |
                    tr ';' '\n' | grep -v '^-\|^REQUIRED$\|^IMPORTED_TARGET$\|^GLOBAL$\|^NO_CMAKE' |
                    sed 's/[<>=].*//' | sort -u); do
    dir=$(pkg-config --variable=pcfiledir "$module" 2>/dev/null || true)
    [ -n "$dir" ] && printf '%s/%s.pc\tpkg-config module %s\n' "$dir" "$module" "$module" >> "$used"
  done
fi

# Shared libraries the built programs and libraries load.
find "$build/bin" -type f \( -perm -u+x -o -name '*.so*' \) -print0 2>/dev/null |
  xargs -0 -r ldd 2>/dev/null |
  awk -v build="$build/" '/^\// && /:$/ { f = substr($1, length(build) + 1); sub(/:$/, "", f); next }
       $3 ~ /^\// && !seen[$3]++ { print $3 "\tloaded by " f }' >> "$used"

# Programs that the scripts and tests run: the first word of each command in the shell
# scripts, and the programs that test sources start by name.
scripts=$( { ls "$root"/scripts/*.sh "$root"/.ci/run 2>/dev/null; find "$root/tests" -name '*.sh'; } | sort -u)
awk -f "$root/scripts/shell-commands.awk" $scripts | sed "s|\t$root/|\t|" >> "$used"
grep -rhoE '(exec[lv]p?|\.start|setProgram|std::system|popen|char\*>)\("[a-z][a-z0-9.+_-]*"' "$root/tests" 2>/dev/null |
  sed 's/.*("\(.*\)"/prog:\1\ttest sources/' >> "$used"

# --- Map every file to the package it comes from. ---------------------------------------------
# Bare program names become the first file on PATH that a package owns (a stand-in earlier
# on PATH that no package owns is skipped). Shell builtins and our own programs are not looked up.
resolve_programs() {
  while IFS=$'\t' read -r name where; do
    name=${name#prog:}
    case "$(type -t "$name" 2>/dev/null || true)" in
      file) ;;
      *) continue ;;
    esac
    for p in $(type -a -P "$name"); do
      printf '%s\t%s (runs %s)\n' "$p" "$where" "$name"
    done
  done
}
grep '^prog:' "$used" | sort -u -t$'\t' -k1,1 | resolve_programs > "$tmp/programs"
grep -v '^prog:' "$used" > "$tmp/files"
cat "$tmp/programs" >> "$tmp/files"

# Keep the regular files outside the project's folders (a folder belongs to many packages);
# try the path, its real path and their merged-/usr twins (/lib and /usr/lib name the same
# files on Debian 12).
awk -F'\t' -v root="$root" -v build="$build" '
  index($1, root "/") == 1 || index($1, build "/") == 1 { next }
  $1 ~ /^\/(tmp|proc|dev|sys|run)\// { next }
  !seen[$1]++ { print }' "$tmp/files" |
  while IFS=$'\t' read -r p where; do
    if [ -f "$p" ]; then printf '%s\t%s\n' "$p" "$where"; fi
  done > "$tmp/files.u"
cut -f1 "$tmp/files.u" > "$tmp/paths"
paste "$tmp/paths" <(tr '\n' '\0' < "$tmp/paths" | xargs -0 -r realpath -m --) |
  awk -F'\t' '{
      print $1 "\t" $1; print $1 "\t" $2
      for (k = 1; k <= 2; k++) {
        p = $k
        if (p ~ /^\/usr\/(lib|lib64|bin|sbin)\//) { q = p; sub(/^\/usr/, "", q); print $1 "\t" q }
        else if (p ~ /^\/(lib|lib64|bin|sbin)\//) print $1 "\t/usr" p
      } }' > "$tmp/candidates"
# Owners of the candidate paths, from dpkg's file lists.
cut -f2 "$tmp/candidates" | sort -u > "$tmp/wanted"
awk 'NR == FNR { want[$0] = 1; next }
     FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg) }
     ($0 in want) { print $0 "\t" pkg }' "$tmp/wanted" /var/lib/dpkg/info/*.list > "$tmp/owners"
# Each used path: its first candidate that has an owner.
awk -F'\t' 'FILENAME == ARGV[1] { owner[$1] = owner[$1] ? owner[$1] : $2; next }
            FILENAME == ARGV[2] { if (!($1 in got) && ($2 in owner)) got[$1] = owner[$2]; next }
            { print $1 "\t" (($1 in got) ? got[$1] : "-") "\t" $2 }' \
  "$tmp/owners" "$tmp/candidates" "$tmp/files.u" > "$tmp/mapped"
# What the file lists do not name (diverted files, for one) dpkg -S may still know; a program
# is satisfied by another file on PATH anyway.
awk -F'\t' '$2 == "-" && $3 !~ /\(runs [^)]*\)$/' "$tmp/mapped" | while IFS=$'\t' read -r p _ where; do
  owner=$(dpkg -S "$p" 2>/dev/null | head -1 | sed 's/[:,].*//' || true)
  printf '%s\t%s\t%s\n' "$p" "${owner:--}" "$where"
done > "$tmp/remapped"
awk -F'\t' '$2 != "-" || $3 ~ /\(runs [^)]*\)$/' "$tmp/mapped" >> "$tmp/remapped"

# Programs: several files on PATH may answer a name; the name is satisfied by any owned one.
# Other files: each must be owned by an allowed package.
awk -F'\t' -v ok="$closure" '
  BEGIN { while ((getline p < ok) > 0) allowed[p] = 1 }
  {
    path = $1; pkg = $2; where = $3
    if (pkg ~ /^benchly/) next
    if (match(where, /\(runs [^)]*\)$/)) {
      prog = substr(where, RSTART + 6, RLENGTH - 7)
      if (pkg != "-" && (pkg in allowed)) progok[prog] = 1
      else if (!(prog in progbad)) { progbad[prog] = (pkg == "-" ? "not from any package: " path : pkg "\t" path " (" where ")") }
      next
    }
    used[pkg] = 1
    if (pkg == "-") { unowned[path] = where; next }
    if (!(pkg in allowed) && !(pkg in bad)) bad[pkg] = path " (" where ")"
  }
  END {
    for (p in progbad) if (!(p in progok)) {
      if (progbad[p] ~ /^not from/) unowned_prog[p] = progbad[p]
      else { split(progbad[p], a, "\t"); if (!(a[1] in bad)) bad[a[1]] = a[2] }
    }
    n = 0; for (p in bad) n++
    for (p in bad) print "missing\t" p "\t" bad[p]
    for (f in unowned) print "unowned\t" f "\t" unowned[f]
    for (p in unowned_prog) print "unowned\t" p "\t" unowned_prog[p]
    for (p in used) print "used\t" p
  }' "$tmp/remapped" > "$tmp/result"

files=$(wc -l < "$tmp/remapped")
npkgs=$(grep -c '^used' "$tmp/result" || true)
if [ "$verbose" = 1 ]; then
  echo "check-deps: packages used:" >&2
  grep '^used' "$tmp/result" | cut -f2 | sort | tr '\n' ' ' | fold -s -w 100 | sed 's/^/  /' >&2
  echo >&2
  echo "check-deps: programs run by the scripts and tests:" >&2
  cut -f2 "$tmp/programs" | sed 's/.*(runs \(.*\))$/\1/' | sort -u | tr '\n' ' ' | fold -s -w 100 | sed 's/^/  /' >&2
  echo >&2
fi
status=0
if grep -q '^missing' "$tmp/result"; then
  echo "check-deps: the build uses these packages, which $(basename "$packages_file") neither lists nor pulls in:"
  grep '^missing' "$tmp/result" | cut -f2- | sort | awk -F'\t' '{ printf "  %-32s e.g. %s\n", $1, $2 }'
  status=1
fi
if grep -q '^unowned' "$tmp/result"; then
  echo "check-deps: the build uses files that no Debian package provides (a fresh machine lacks them):"
  grep '^unowned' "$tmp/result" | cut -f2- | sort | awk -F'\t' '{ printf "  %s  (%s)\n", $1, $2 }'
  status=1
fi
if [ "$status" = 0 ]; then
  echo "check-deps: $files files from $npkgs packages, each listed in $(basename "$packages_file") or pulled in by it"
fi
exit "$status"
