#!/usr/bin/env bash
# Writes tavl's manual page from its own help texts, so that the two cannot drift: `tavl --help`
# and `tavl --version` through help2man give the page, and each command's `tavl COMMAND --help`
# follows it, as written, in a COMMANDS section. OUT gets the page and OUT.gz the copy that is
# installed (gzip -9n, as Debian's manual pages are).
#
# Usage: tools/make-manpage.sh TAVL OUT
set -euo pipefail

tavl=$1
out=$2
command -v help2man >/dev/null || { echo "make-manpage.sh: help2man is not installed (apt-get install help2man)" >&2; exit 1; }

include=$(mktemp)
trap 'rm -f "$include"' EXIT

# Roff takes a backslash as an escape, a leading dot or quote as a request and a bare - as a
# hyphen; the help texts must read and copy as typed.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

# The command names, from the overview's command list.
commands=$("$tavl" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "make-manpage.sh: no commands in '$tavl --help'" >&2; exit 1; }
{
  echo "[COMMANDS]"
  for c in $commands; do
    echo ".SS \"tavl $c\""
    echo ".nf"
    "$tavl" "$c" --help | roff
    echo ".fi"
  done
  echo "[SEE ALSO]"
  echo "The manual, MANUAL.md, and the README, README.md, in /usr/share/doc/tav\\-lustrance"
  echo "(under a prefix, <prefix>/share/doc/tav\\-lustrance; per user, ~/.local/share/doc/tav\\-lustrance)."
} >"$include"

help2man --no-info --section=1 --source="TAV Lustrance" --manual="User Commands" \
  --name="command-line host of the TAV Lustrance treble enhancer and transient processor" \
  --include="$include" --output="$out.tmp" "$tavl"
mv "$out.tmp" "$out"
gzip -9n -c "$out" >"$out.gz"
