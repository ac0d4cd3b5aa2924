# Prints the first word of every command in a shell script (with the script's name), the
# programs it runs: quoted text, comments and here-documents are skipped, assignments and
# prefixes such as "exec" or "timeout N" are stepped over.
#   awk -f shell-commands.awk SCRIPT...
function endword() {
    if (word != "" || quoted) {
        if (start) {
            if (!quoted && word ~ /^[A-Za-z_][A-Za-z0-9_]*=/) { }
            else if (!quoted && word ~ /^(then|do|else|elif|if|while|until|!|exec|command|env|time|nohup|timeout|xargs|-r|-0|[0-9]+)$/) { }
            else {
                if (!quoted && word ~ /^[a-z][a-z0-9.+_-]*$/) print "prog:" word "\t" FILENAME
                start = 0
            }
        }
    }
    word = ""; quoted = 0
}
# A command substitution $( ... ) inside or outside double quotes: where to return at its ")".
function push(indq) { top++; wasdq[top] = indq; depth[top] = 0; dq = 0 }
FNR == 1 { sq = 0; dq = 0; heredoc = ""; start = 1; word = ""; quoted = 0; top = 0; depth[0] = 0 }
heredoc != "" { if ($0 ~ "^[\t]*" heredoc "$") heredoc = ""; next }
{
    if (match($0, /<<-?[ ]*['"]?[A-Za-z_]+['"]?/)) {
        h = substr($0, RSTART, RLENGTH); gsub(/[<'" -]/, "", h); pending = h
    } else pending = ""
    n = length($0)
    for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (sq) { if (c == "'") sq = 0; continue }
        if (dq) {
            if (c == "\\") { i++; continue }
            if (c == "\"") dq = 0
            else if (c == "$" && substr($0, i + 1, 1) == "(") { endword(); push(1); start = 1; i++ }
            continue
        }
        if (c == "\\") { i++; continue }
        if (c == "'") { sq = 1; quoted = 1; continue }
        if (c == "\"") { dq = 1; quoted = 1; continue }
        if (c == "#" && word == "" && !quoted) break
        if (c == "$" && substr($0, i + 1, 1) == "(") { endword(); push(0); start = 1; i++; continue }
        if (c == "(") { endword(); depth[top]++; start = 1; continue }
        if (c == ")") {
            endword()
            if (depth[top] > 0) depth[top]--
            else if (top > 0) { dq = wasdq[top]; top--; quoted = dq }
            continue
        }
        if (c == " " || c == "\t") { endword(); continue }
        if (c ~ /[;|&`{}]/) { endword(); start = 1; continue }
        if (c == "<" || c == ">") { endword(); continue }
        word = word c
    }
    if (!sq && !dq) { endword(); start = 1 }
    if (pending != "") heredoc = pending
}
