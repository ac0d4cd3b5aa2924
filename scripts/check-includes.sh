#!/usr/bin/env bash
# Checks the include graph of the source tree, derived from the files themselves:
#   - no arrow upward: a file includes only files of its own layer and of the layers that
#     layer builds on (directly or through others), as the table below states;
#   - no cycle: no class (a .h with its .cpp) reaches itself through includes;
#   - the platform is chosen only where it may be: no #if on _WIN32 (or Qt's Q_OS_WIN) outside
#     the Windows folders and the files listed in "windows_only" below.
# Run from anywhere: check-includes.sh [--verbose]. Exits 1 and names every offence.
#
# An include "x" is looked for beside the including file first, then under the include
# roots (the folders the build puts on the include path); an include <x> under the top folder
# only (boxstore/, protocol/, platform/). The application's two libraries share one root,
# app/, so that an include names its library ("core/models/TeamDataCore.h",
# "gui/models/BoardTimers.h") and a file's layer is read from its folder. Includes found
# nowhere (generated headers, moc files, other test folders) are left out; one found under
# two roots is an offence.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
verbose=0
[ "${1:-}" = "--verbose" ] && verbose=1

roots=". app server engine tests"

# The layers, lowest first. Each line: the layer, the layers it builds on (it may include
# their files and, through them, those of the layers they build on), and its folders (a file
# belongs to the layer of the longest folder that holds it). A layer builds only on layers
# above it in this table.
layers='
protocol       | -                          | protocol/
boxstore       | -                          | boxstore/
platform       | -                          | platform/
platform-impl  | platform                   | platform/qt/ platform/win/
core-base      | protocol boxstore platform | app/core/Exceptions/ app/core/Events/ app/core/containers/ app/core/Helpers/ app/core/time/ app/core/json/
core-diag      | core-base                  | app/core/diagnostics/
core-async     | core-diag                  | app/core/async/
core-records   | core-async                 | app/core/records/
core-client    | core-records               | app/core/Api/ app/core/avatar/ app/core/desktop/
core-models    | core-client                | app/core/models/
gui-theme      | core-models                | app/gui/theme/ app/gui/desktop/
gui-models     | gui-theme                  | app/gui/models/
gui-widgets    | gui-models                 | app/gui/widgets/
gui-screens    | gui-widgets                | app/gui/screens/
gui-main       | gui-screens                | app/gui/
engine         | platform-impl              | engine/
host           | engine                     | host/
cli            | core-models                | cli/
server         | protocol                   | server/
tools          | -                          | tools/
checks         | gui-main host cli server tools | tests/ bench/ fuzz/
'

# Where a file may choose the platform with #if on _WIN32 or Q_OS_WIN: the folders built for
# Windows only, the box store's two Env files, the engine's plug-ins, and (until they move
# behind a platform service) the files listed after them. A file not named here that
# chooses the platform is an offence.
windows_only='
platform/win/
host/win32/
tests/win32/
boxstore/PosixEnv.cpp
boxstore/WindowsEnv.cpp
engine/plugins/
app/core/desktop/Autostart.cpp
app/core/diagnostics/StackTrace.cpp
app/core/diagnostics/ThrowHook.cpp
app/core/records/SettingsApp.cpp
app/gui/screens/HomeWindowSize.h
app/gui/screens/SettingLogPage.cpp
app/gui/screens/SettingStatPage.cpp
app/gui/widgets/SettingBottomBar.h
boxstore/BoxStore.cpp
boxstore/BoxTools.cpp
engine/BenchlyEngine.h
engine/BenchlyPlugins.h
engine/Engine.cpp
engine/Engine.h
engine/EngineApi.cpp
platform/qt/TrayDesktopNotifier.cpp
tests/boxstore/BoxToolsTest.cpp
tests/models/SettingsAppTest.cpp
tests/support/QtGTestMain.cpp
'

# Arrows that stay until the code that holds them is reworked: "from -> to" between classes
# (paths without extension). Each is left out of both checks.
pending='
'

cd "$root"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
dirs=
for dir in protocol boxstore platform app engine host cli server tools tests bench fuzz; do
  [ -d "$dir" ] && dirs="$dirs $dir"
done
find $dirs -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sort > "$list"

# The platform chosen outside the places listed in windows_only.
platform_bad=0
while IFS=: read -r file lineno text; do
  allowed=0
  for place in $windows_only; do
    case "$place" in
      */) [ "${file#"$place"}" != "$file" ] && allowed=1 ;;
      *) [ "$file" = "$place" ] && allowed=1 ;;
    esac
  done
  if [ $allowed = 0 ]; then
    echo "check-includes: $file:$lineno: chooses the platform outside the Windows folders: $(echo "$text" | sed 's/^[ \t]*//')"
    platform_bad=$((platform_bad + 1))
  fi
done < <(xargs grep -nHE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|Q_OS_WIN|Q_OS_WIN32|Q_OS_WIN64)\b' < "$list" || true)

awk -v roots="$roots" -v layers="$layers" -v pending="$pending" -v verbose="$verbose" -v bad="$platform_bad" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
function norm(p,    n, parts, out, k, i) {
    n = split(p, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
        out[++k] = parts[i]
    }
    p = ""
    for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
    return p
}
function dirof(p) { return p ~ /\// ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "." }
function unit(p) { sub(/\.(h|hpp|cpp)$/, "", p); return p }
function layerof(p,    i, best, bestlen) {
    best = ""; bestlen = -1
    for (i = 1; i <= nprefix; i++)
        if (index(p, prefix[i]) == 1 && length(prefix[i]) > bestlen) { best = prefixlayer[i]; bestlen = length(prefix[i]) }
    return best
}
# Whether layer a may include layer b: b is a itself or reachable over "builds on".
function allowed(a, b,    k, n, parts) {
    if (a == b) return 1
    if ((a SUBSEP b) in reach) return reach[a, b]
    reach[a, b] = 0
    n = split(base[a], parts, " ")
    for (k = 1; k <= n; k++) if (allowed(parts[k], b)) { reach[a, b] = 1; break }
    return reach[a, b]
}
function offence(text) { print "check-includes: " text; bad++ }
# Depth-first search for cycles between classes; colour 1 = on the current path.
function visit(u,    k, v, i2, cyc) {
    colour[u] = 1; path[++depth] = u
    for (k = 1; k <= nout[u]; k++) {
        v = out[u, k]
        if (colour[v] == 1) {
            cyc = v; for (i2 = depth; i2 >= 1 && path[i2] != v; i2--) cyc = path[i2] " -> " cyc
            offence("cycle: " v " -> " cyc)
        } else if (!colour[v]) visit(v)
    }
    depth--; colour[u] = 2
}
BEGIN {
    nroot = split(roots, rootlist, " ")
    n = split(layers, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (trim(lines[i]) == "") continue
        split(lines[i], f, "|")
        name = trim(f[1]); deps = trim(f[2]); if (deps == "-") deps = ""
        order[name] = ++nlayer
        base[name] = deps
        m = split(trim(f[3]), pre, " ")
        for (k = 1; k <= m; k++) { prefix[++nprefix] = pre[k]; prefixlayer[nprefix] = name }
    }
    for (name in base) {
        m = split(base[name], d, " ")
        for (k = 1; k <= m; k++) {
            if (!(d[k] in order)) { offence("layer " name " builds on an unknown layer " d[k]); continue }
            if (order[d[k]] >= order[name]) offence("layer " name " builds on " d[k] ", which is not below it")
        }
    }
    n = split(pending, lines, "\n")
    for (i = 1; i <= n; i++) if (trim(lines[i]) != "") { split(lines[i], f, "->"); skip[trim(f[1]), trim(f[2])] = 1 }
}
{ files[++nfile] = $0; exists[$0] = 1 }
END {
    for (fi = 1; fi <= nfile; fi++) {
        file = files[fi]; from = layerof(file); lineno = 0
        while ((getline line < file) > 0) {
            lineno++
            if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
            quoted = line ~ /#[ \t]*include[ \t]*"/
            name = line; sub(/^[^"<]*["<]/, "", name); sub(/[">].*$/, "", name)
            target = ""
            if (quoted && (norm(dirof(file) "/" name) in exists)) target = norm(dirof(file) "/" name)
            else {
                found = 0
                for (r = 1; r <= nroot; r++) {
                    if (!quoted && rootlist[r] != ".") continue
                    cand = norm(rootlist[r] "/" name)
                    if (cand in exists) { if (found++) offence(file ":" lineno ": \"" name "\" is found under two roots: " target " and " cand); else target = cand }
                }
            }
            if (target == "") continue
            a = unit(file); b = unit(target)
            if (a == b || ((a SUBSEP b) in skip)) continue
            to = layerof(target)
            if (from == "" || to == "") { offence(file ":" lineno ": no layer for " (from == "" ? file : target)); continue }
            if (!allowed(from, to)) offence(file ":" lineno ": upward include of " target " (" from " -> " to ")")
            if (!((a SUBSEP b) in edge)) { edge[a, b] = 1; out[a, ++nout[a]] = b; nodes[a] = 1; nodes[b] = 1; nedges++ }
        }
        close(file)
    }
    for (u in nodes) if (!colour[u]) visit(u)
    if (verbose) printf "check-includes: %d files, %d arrows between classes, %d layers\n", nfile, nedges, nlayer
    if (bad) { printf "check-includes: %d offences\n", bad; exit 1 }
    print "check-includes: no upward include, no cycle and no platform chosen out of place in " nfile " files"
}' "$list"
