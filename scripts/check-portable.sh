#!/usr/bin/env bash
# ./vqx check-portable: every product source compiled for Windows with MinGW-w64, syntax only.
#
# The sources and their include folders and defines are the real build's: CMake configures
# build-portable/ (nothing is built there) as a Windows build takes its sources (the portable
# units instead of the Linux ones: VQX_PORTABLE_UNITS), and its compile_commands.json says how
# each product source is compiled. Each command is then made a Windows one: the MinGW-w64 compiler, Qt's
# win32-g++ mkspec for the linux-g++ one, RtMidi's Windows back end (__WINDOWS_MM__) for the
# Linux ones, no JACK (the Windows build has none), no moc folders (a syntax check needs no
# moc output), nothing that makes code. Not all is proved: Qt's headers are Linux's own, and
# MinGW-w64 has more of POSIX than Visual Studio (unistd.h, dirent.h, S_ISREG), so a source
# that passes here may still fail with MSVC.
#
# Usage: scripts/check-portable.sh [--list] [SOURCE...]
#   --list    only the names of the sources that fail, one a line
#   SOURCE    check these sources only (paths as in the tree, e.g. support/SafeFile.cpp)
# VQX_PORTABLE_ERRORS=N shows N errors of each failing source (3 unless set).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

cxx=x86_64-w64-mingw32-g++-posix
build_dir=build-portable
product_dirs=(support core protocol files sim context ui app cli)
jobs=$(nproc 2>/dev/null || echo 2)
first_errors=${VQX_PORTABLE_ERRORS:-3}

list=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=1 ;;
    -h|--help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    -*) echo "check-portable: unknown option $1" >&2; exit 2 ;;
    *) only+=("${1#./}") ;;
  esac
  shift
done

scripts/install-deps.sh --portable
cmake -S . -B "$build_dir" -G Ninja -DVQX_BUILD_TESTS=OFF -DVQX_BUILD_BENCH=OFF \
  -DVQX_PORTABLE_UNITS=ON >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line a source: its path in the tree, a tab, then the Windows compile command's arguments,
# shell-quoted. Product sources the build does not compile are told, not checked.
/usr/bin/python3 - "$build_dir/compile_commands.json" "$PWD" "$work/commands" \
  "${product_dirs[*]}" "${only[*]:-}" <<'PY'
import json, os, shlex, sys

db_path, root, out_path, dirs, only = sys.argv[1:6]
dirs = dirs.split()
only = set(only.split())
root = os.path.realpath(root)

def product(rel):
    return rel.split("/", 1)[0] in dirs and rel.endswith(".cpp")

keep = {}
for entry in json.load(open(db_path)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if not product(rel) or rel in keep:
        continue
    args = entry.get("arguments") or shlex.split(entry["command"])
    # Only the include folders, the defines, the standard and the warnings are kept: the Linux
    # compiler, -o, -c, the source, and -O, -g, -fPIC, -pthread and the like go.
    win = []
    i = 1
    while i < len(args):
        a = args[i]
        i += 1
        if a in ("-I", "-isystem"):
            a, i = a + args[i], i + 1
        if a.startswith("-isystem") or a.startswith("-I"):
            flag = "-isystem" if a.startswith("-isystem") else "-I"
            folder = a[len(flag):]
            if folder.endswith("_autogen/include"):
                continue
            if folder.endswith("/mkspecs/linux-g++"):
                folder = folder[: -len("linux-g++")] + "win32-g++"
            win += [flag, folder]
        elif a.startswith("-D"):
            if a in ("-D__LINUX_ALSA__", "-D__UNIX_JACK__", "-DVQX_HAVE_JACK"):
                continue
            win.append(a)
        elif a.startswith("-std=") or a.startswith("-W"):
            win.append(a)
    if "-D__LINUX_ALSA__" in args or "-D__UNIX_JACK__" in args:
        win.append("-D__WINDOWS_MM__")
    keep[rel] = win

on_disk = set()
for d in dirs:
    for base, _, names in os.walk(os.path.join(root, d)):
        for n in names:
            rel = os.path.relpath(os.path.join(base, n), root)
            if product(rel):
                on_disk.add(rel)
for rel in sorted(on_disk - set(keep)):
    # A Linux unit has a portable one beside it, which is checked instead.
    why = "the Linux build's own" if rel.endswith("Linux.cpp") else "not in the build"
    print(f"check-portable: {rel} is {why}; not checked", file=sys.stderr)
if only:
    unknown = only - set(keep)
    for rel in sorted(unknown):
        print(f"check-portable: {rel} is no product source the build compiles", file=sys.stderr)
    if unknown:
        sys.exit(2)

with open(out_path, "w") as out:
    for rel in sorted(keep):
        if not only or rel in only:
            out.write(f"{rel}\t{shlex.join(keep[rel])}\n")
PY

total=$(wc -l <"$work/commands")
mkdir "$work/failed"
# Each source on its own, as many at once as there are cores; what a failing one said is kept
# under its name (slashes made dashes), a passing one leaves nothing.
check_one() {
  local rel=${1%%$'\t'*} out
  local -a flags
  eval "flags=(${1#*$'\t'})"
  if ! out=$("$cxx" -fsyntax-only -Wno-attributes "${flags[@]}" "$rel" 2>&1); then
    printf '%s\n' "$out" >"$work/failed/${rel//\//-}"
  fi
}
export -f check_one
export cxx work
# shellcheck disable=SC2016  # $1 is check_one's, in the shell that xargs starts
tr '\n' '\0' <"$work/commands" | xargs -0 -P "$jobs" -n 1 bash -c 'check_one "$1"' check-portable

failed=0
while IFS=$'\t' read -r rel _; do
  log="$work/failed/${rel//\//-}"
  [ -e "$log" ] || continue
  failed=$((failed + 1))
  if [ $list -eq 1 ]; then
    echo "$rel"
    continue
  fi
  echo "FAIL $rel"
  # The first errors, each with the line of code it points at, the tree's own before those in
  # system headers (which say less), paths in the tree without the tree's own folder.
  sed -e "s|$PWD/||g" "$log" | awk -v n="$first_errors" '
    / error: / { e = $0; getline code; if ($0 ~ /^[^\/]/) own[o++] = e "\n" code; else sys[s++] = e "\n" code }
    END {
      for (i = 0; i < n && i < o; i++) print own[i]
      for (i = 0; i < n - o && i < s; i++) print sys[i]
    }' | sed 's/^/    /'
done <"$work/commands"

summary="$((total - failed)) of $total sources compile for Windows"
if [ $list -eq 1 ]; then echo "$summary" >&2; else echo "$summary"; fi
[ $failed -eq 0 ]
