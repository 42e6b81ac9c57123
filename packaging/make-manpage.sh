#!/usr/bin/env bash
# Writes a program's manual page from its own --help (and, with --commands, from each command's
# --help), gzipped, so that the page cannot drift away from what the program says.
#
# Usage: make-manpage.sh PROGRAM NAME SUMMARY OUT.1.gz [--commands] [--see-also PAGE]...
set -euo pipefail

program=$1 name=$2 summary=$3 out=$4
shift 4
commands=0
see_also=()
while [ $# -gt 0 ]; do
  case $1 in
    --commands) commands=1 ;;
    --see-also) see_also+=("$2"); shift ;;
    *) echo "make-manpage.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift
done

# A home of its own: what the program prints about per-user places (the error log) should read
# as "~", not as the home of whoever built the package. The GUI needs no display to answer --help.
home=$(mktemp -d)
trap 'rm -rf "$home" "$out.tmp"' EXIT
mkdir -m 700 "$home/run"
run() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
    XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$program" "$@" </dev/null 2>/dev/null |
    sed -e "s#$home#~#g"
}

# Escapes roff's specials; a dash that starts a word is an option's or a number's, so a minus.
esc() {
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" \
    -e 's/\(^\|[[:space:][(,|]\)--\([[:alnum:]]\)/\1\\-\\-\2/g' \
    -e 's/\(^\|[[:space:][(,|]\)-\([[:alnum:]]\)/\1\\-\2/g'
}

# Paragraphs, "  TERM  TEXT" lists with their deeper-indented continuation lines, and other
# indented lines, which are examples and keep their layout.
body() {
  local line term text pending=0 started=0 entry=0 example=0
  while IFS= read -r line; do
    if [[ $example -eq 1 && ! $line =~ ^\ \ [^[:space:]] ]]; then
      printf '.fi\n.RE\n'
      example=0
    fi
    if [[ -z ${line//[[:space:]]/} ]]; then
      pending=$started
      entry=0
    elif [[ $line =~ ^\ \ ([^[:space:]]([^[:space:]]|\ [^[:space:]])*)\ \ +([^[:space:]].*)$ ]]; then
      term=${BASH_REMATCH[1]} text=${BASH_REMATCH[3]}
      printf '.TP\n\\fB%s\\fR\n%s\n' "$(esc <<<"$term")" "$(esc <<<"$text")"
      started=1 pending=0 entry=1
    elif [[ $entry -eq 1 && $line =~ ^[[:space:]]+([^[:space:]].*)$ ]]; then
      esc <<<"${BASH_REMATCH[1]}"
    elif [[ $line =~ ^\ \ ([^[:space:]].*)$ ]]; then
      [ $pending -eq 1 ] && echo .PP
      [ $example -eq 0 ] && printf '.RS 4\n.nf\n'
      esc <<<"${BASH_REMATCH[1]}"
      started=1 pending=0 example=1
    else
      [ $pending -eq 1 ] && echo .PP
      [ $entry -eq 1 ] && { echo .PP; entry=0; }
      esc <<<"${line#"${line%%[![:space:]]*}"}"
      started=1 pending=0
    fi
  done
  if [ $example -eq 1 ]; then printf '.fi\n.RE\n'; fi
}

# "Usage: PROG WORDS ARGS" and its continuation lines as synopsis lines: the program and its
# command in bold. A continuation that names the program again is another form of the call.
synopsis() {
  local line words word bold plain first=1
  while IFS= read -r line; do
    read -r -a words <<<"${line#Usage:}"
    if [ $first -eq 1 ] || [[ ${words[0]} == "$name" ]]; then
      [ $first -eq 0 ] && printf '%s\n.br\n' "$(esc <<<"$plain")"
      words[0]=$name
      bold='' plain=''
      for word in "${words[@]}"; do
        if [[ -z $plain && $word =~ ^[a-z][a-z0-9-]*$ ]]; then
          bold+="${bold:+ }$word"
        else
          plain+=" $word"
        fi
      done
      printf '\\fB%s\\fR' "$bold"
      first=0
    else
      plain+=" ${words[*]}"
    fi
  done
  printf '%s\n' "$(esc <<<"$plain")"
}

# The first lines up to the first that does not continue the "Usage:" line, and the rest.
split_usage() {
  awk -v part="$1" '
    NR == 1 || (usage && /^[[:space:]]+[^[:space:]]/) { if (part == "usage") print; next }
    { usage = 0; if (part == "rest") print }
    BEGIN { usage = 1 }'
}

help=$(run --help)
version=$(run --version | head -n 1)
version=${version##* }
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
  date=$(date -u +%Y-%m-%d)
fi

# The help's parts: the text before the first "Heading:" line describes the program; each
# heading opens a section.
rest=$(split_usage rest <<<"$help")
description=$(awk '/^[A-Z][^:]*:$/ { exit } { print }' <<<"$rest")
sections=$(awk 'found || /^[A-Z][^:]*:$/ { found = 1; print }' <<<"$rest")

{
  printf '.TH %s 1 %s "%s %s" "User Commands"\n' "$(tr '[:lower:]' '[:upper:]' <<<"$name")" \
    "$date" "$name" "$version"
  printf '.nh\n'
  printf '.SH NAME\n%s \\- %s\n' "$name" "$(esc <<<"$summary")"
  printf '.SH SYNOPSIS\n'
  split_usage usage <<<"$help" | synopsis
  printf '.SH DESCRIPTION\n'
  if [ $commands -eq 1 ]; then
    # What follows the command list speaks of the whole program, so it joins the description.
    listed=$(awk '/^Commands:$/ { on = 1; next } /^[A-Z][^:]*:$/ { on = 0 } on' <<<"$sections")
    { printf '%s\n\n' "$description"; grep -v '^  [^ ]' <<<"$listed" || true; } | body
    printf '.SH COMMANDS\n'
    while IFS= read -r command; do
      printf '.SS %s\n' "$command"
      detail=$(run "$command" --help)
      split_usage usage <<<"$detail" | synopsis
      printf '.PP\n'
      split_usage rest <<<"$detail" | sed -e '1{/^$/d}' | body
    done < <(sed -n -e 's/^  \([^ ]\+\)  .*/\1/p' <<<"$listed")
    sections=$(awk '/^Commands:$/ { skip = 1; next } /^[A-Z][^:]*:$/ { skip = 0 } !skip' \
      <<<"$sections")
  else
    body <<<"$description"
  fi
  while IFS= read -r heading; do
    printf '.SH %s\n' "$(tr '[:lower:]' '[:upper:]' <<<"${heading%:}")"
    awk -v h="$heading" '$0 == h { on = 1; next } /^[A-Z][^:]*:$/ { on = 0 } on' \
      <<<"$sections" | body
  done < <(grep '^[A-Z][^:]*:$' <<<"$sections" || true)
  if [ ${#see_also[@]} -gt 0 ]; then
    printf '.SH SEE ALSO\n'
    list=
    for page in "${see_also[@]}"; do list+="${list:+,
}\\fB${page%(*}\\fR(${page##*(}"; done
    printf '%s\n' "$list"
  fi
} | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
