#!/usr/bin/env bash
# Fails when the man page leaves out a switch, keyword or environment
# variable that the README or the usage text names, or an environment
# variable that the program reads. Reads the page's source, so it needs no
# formatter.
set -u
root=${1:-.}
cd "$root" || exit 2

# The page's text as a reader sees its words: no font changes, "\-" a dash,
# "\e" a backslash.
page=$(sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\e/\\/g' doc/vesk.1)

# The usage text: the string literals of kUsage.
usage=$(sed -n '/kUsage\[\] = {/,/^};/p' search/search.cpp)

switches=$(
  {
    # The README's table of switches and its lone switches in backquotes
    # (`-x`, `-irf`), one letter each.
    grep -oE '`-[a-z]+`' README.md | tr -d '`-' | grep -o .
    # The usage text's lines of switches ("  -i   Ignore Case").
    grep -oE '"  -[a-z] ' <<<"$usage" | cut -c5
  } | sort -u | sed 's/^/-/')

# Keywords: a slash and capitals, as the README and the usage text write them.
keywords=$(grep -hoE '(^|[ `"])/[A-Z]{2,}(=|`| |$)' README.md <(echo "$usage") |
           grep -oE '/[A-Z]+' | sort -u)

# Environment variables: those the program reads (their names are string
# literals in its sources) and the time zone, where the README or the usage
# text names them; those the program reads are named by the page in any case.
read=$(grep -rhoE '"(VESK_[A-Z_]+|DOSDRIVES|COMSPEC)"' platform search --include='*.cpp' | tr -d '"' | sort -u)
variables=$(
  {
    echo "$read"
    for v in $read TZ; do
      grep -qwE "$v" README.md <(echo "$usage") && echo "$v"
    done
  } | sort -u)

missing=()
for word in $switches $keywords $variables; do
  # Not part of a longer word or switch.
  grep -qE "(^|[^A-Za-z0-9_-])${word}([^A-Za-z0-9_]|\$)" <<<"$page" || missing+=("$word")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "doc/vesk.1 does not name: ${missing[*]}"
  exit 1
fi
echo "doc/vesk.1 names" $switches $keywords $variables
