#!/bin/sh
# Keeps the layers of the code: includes point down only.
#
#   scripts/check_layers.sh [--with RULE]... [ROOT]
#
# Reads every #include of the engine, the game (app, frame, menus,
# activities) and the hosts under ROOT (default: the repository) and checks
# it against the rules below. Each include that breaks a rule is printed as
#   FILE:LINE: includes "TARGET": RULE: what the rule keeps
# and the script then fails. Relative includes are resolved from the
# including file's folder, so "../../app/globals.h" counts as app/globals.h.
# --with RULE turns on a rule that is off in the table, to try it first.
# ./check runs this as the CTest test "include_layers".
set -eu

root=""
with=" "
while [ $# -gt 0 ]; do
  case $1 in
    --with)
      [ $# -ge 2 ] || { echo "check_layers: --with needs a rule name" >&2; exit 2; }
      with="$with$2 "
      shift 2
      ;;
    -*) echo "check_layers: unknown option $1" >&2; exit 2 ;;
    *) root=$1; shift ;;
  esac
done
[ -n "$root" ] || root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# One rule a line: state (on/off), name, the including file, the included
# file, and the pairs the rule lets through. The three patterns are
# extended regular expressions; "from" and "to" match repository paths, and
# "unless" matches "FROM>TO", so it can let a pair through by either side.
# {folder} in "unless" stands for the including file's first two folders
# (its own activity). "-" is no exception.
rules=$(cat <<'EOF'
on   engine-knows-no-game      ^engine/                        ^(app|frame|menus|activities|platform|tests|bench|fuzz|assets)/  -                                        the engine includes only the engine
on   game-below-hosts          ^(app|frame|menus|activities)/  ^(platform|tests|bench|fuzz)/                                    -                                        the game never includes a host or a test
on   frame-below-screens       ^frame/                         ^(menus|activities)/                                             -                                        the frame knows no screen
on   app-starts-title-only     ^app/                           ^(menus|activities)/                                             >menus/main_screen\.h$                   app starts the title screen and knows no other screen
on   map-alone-has-activities  ^menus/                         ^activities/                                                     ^menus/level_screen\.(h|cpp)>            only the activity map includes activities
on   activities-apart          ^activities/                    ^activities/                                                     >{folder}/                               an activity never includes another activity
on   activities-menu-panel     ^activities/                    ^menus/                                                          >menus/(setting_panel|level_screen)\.h$  activities include from menus only the settings panel
# Activities leave for the map through the screen registry by its name
# (frame/leaving.h), so none of them names the map's class.
on   activities-leave-by-name  ^activities/                    ^menus/level_screen\.h$                                          -                                        activities reach the map through the screen registry by name
EOF
)

# Every source file of the checked layers, for resolving relative includes.
files=$(find engine app frame menus activities platform -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
  2>/dev/null | LC_ALL=C sort)
[ -n "$files" ] || { echo "check_layers: no sources under $root" >&2; exit 2; }

# grep prints FILE:LINE:TEXT for each include line; awk applies the rules.
# shellcheck disable=SC2086 # the file list is split on purpose
grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $files /dev/null |
  RULES=$rules WITH=$with FILES=$files awk '
  function normalise(path,   parts, n, i, out, k) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (k > 0) k--; else return "" ; continue }
      out[++k] = parts[i]
    }
    path = ""
    for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
  }
  BEGIN {
    nrules = 0
    with = ENVIRON["WITH"]
    nl = split(ENVIRON["RULES"], lines, "\n")
    for (l = 1; l <= nl; l++) {
      line = lines[l]
      if (line ~ /^[[:space:]]*(#|$)/) continue
      n = split(line, f, /[[:space:]]+/)
      if (f[1] != "on" && f[1] != "off") { print "check_layers: bad rule: " line > "/dev/stderr"; bad = 1; exit 2 }
      named[f[2]] = 1
      if (f[1] == "off" && index(with, " " f[2] " ") == 0) continue
      nrules++
      name[nrules] = f[2]; from[nrules] = f[3]; to[nrules] = f[4]; unless[nrules] = f[5]
      why = ""
      for (i = 6; i <= n; i++) why = why (i > 6 ? " " : "") f[i]
      text[nrules] = why
    }
    nw = split(with, w, " ")
    for (i = 1; i <= nw; i++)
      if (!(w[i] in named)) { print "check_layers: no rule named " w[i] > "/dev/stderr"; bad = 1; exit 2 }
    nf = split(ENVIRON["FILES"], fl, "\n")
    for (i = 1; i <= nf; i++) exists[fl[i]] = 1
  }
  {
    # FILE:LINE:TEXT; file names hold no colon.
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    lineno = rest; sub(/:.*/, "", lineno)
    text_ = substr(rest, length(lineno) + 2)
    if (!match(text_, /["<][^">]+[">]/)) next
    target = substr(text_, RSTART + 1, RLENGTH - 2)
    quoted = substr(text_, RSTART, 1) == "\""
    dir = file; sub(/\/[^\/]*$/, "", dir)
    # A quoted include is first looked for beside the including file.
    resolved = ""
    if (quoted) {
      beside = normalise(dir "/" target)
      if (beside != "" && (beside in exists)) resolved = beside
    }
    if (resolved == "") resolved = normalise(target)
    if (resolved == "") next
    split(file, top, "/")
    folder = top[1] "/" top[2]
    for (r = 1; r <= nrules; r++) {
      if (file !~ from[r] || resolved !~ to[r]) continue
      if (unless[r] != "-") {
        u = unless[r]
        at = index(u, "{folder}")
        if (at) u = substr(u, 1, at - 1) folder substr(u, at + 8)
        if ((file ">" resolved) ~ u) continue
      }
      shown = "\"" target "\"" (resolved != target ? " (" resolved ")" : "")
      printf "%s:%s: includes %s: %s: %s\n", file, lineno, shown, name[r], text[r]
      broken++
    }
  }
  END {
    if (bad) exit 2
    if (broken) {
      printf "check_layers: %d include(s) point up; the rules are in scripts/check_layers.sh\n", broken > "/dev/stderr"
      exit 1
    }
  }
'
