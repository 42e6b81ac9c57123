#!/usr/bin/python3
"""Reads a corpus of mutated library files with the Windows profile functions (under Wine) and
with this program's own INI reader, and prints every section, key and value where they differ.

    scripts/ini-oracle/build.sh                      # once: builds both dumps
    /usr/bin/python3 scripts/ini-oracle/compare.py [options]

Options:
    --build DIR     build folder that build.sh used (default: build-oracle)
    --base FILE     the library file to mutate (default: tests/data/configparser.vqx)
    --corpus DIR    where the mutated files go (default: BUILD/ini-oracle/corpus)
    --only TEXT     only the mutations whose name contains TEXT
    --seed N        seed of the random mutations (default: 1)
    --random N      how many random mixes of mutations to add (default: 40)
    --show N        differences printed per file (default: 8)
    --list          print the mutation names and stop

Exit status 0 when every file reads the same, 1 when any differs (the files that differ only
in ways listed in EXPECTED count as the same, and are named at the end).

Needs wine (Debian 12: apt-get install -y wine64 gcc-mingw-w64-x86-64). WINEPREFIX defaults to
/work/oracle-wine/prefix; WINEDEBUG is set to -all.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine")

# Differences kept on purpose: mutation name -> why.
EXPECTED = {
    "huge file": "a file over clsIniFile::kMaxFileBytes (1 MiB) is refused with error 7, not read",
    "BOM: UTF-8, cut off at the end": "Wine drops the bytes after a UTF-8 sequence that the end "
    "of the file cuts off; we read the file as if a line end followed, which it does once the "
    "file is written back",
}

# ---------------------------------------------------------------------------------------------
# The corpus


def lines_of(base):
    return base.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")


def join(lines, end=b"\r\n"):
    return end.join(lines)


def replace_key(lines, section, key, new_line, occurrence=0):
    """Replaces the line of `key` in `section` by new_line (bytes or a list of lines)."""
    out, cur, seen = [], None, 0
    done = False
    for line in lines:
        s = line.strip()
        if s.startswith(b"[") and s.endswith(b"]"):
            cur = s[1:-1]
        if (not done and cur == section and b"=" in line
                and line.split(b"=", 1)[0].strip().lower() == key.lower()):
            if seen == occurrence:
                out.extend(new_line if isinstance(new_line, list) else [new_line])
                done = True
                continue
            seen += 1
        out.append(line)
    assert done, (section, key)
    return out


def insert_before(lines, section, key, new_lines):
    out, cur = [], None
    for line in lines:
        s = line.strip()
        if s.startswith(b"[") and s.endswith(b"]"):
            cur = s[1:-1]
        if cur == section and b"=" in line and line.split(b"=", 1)[0].strip().lower() == key.lower():
            out.extend(new_lines)
            new_lines = []
        out.append(line)
    return out


def replace_header(lines, section, new_header):
    return [new_header if line.strip() == b"[" + section + b"]" else line for line in lines]


def section_block(lines, section):
    out, inside = [], False
    for line in lines:
        s = line.strip()
        if s.startswith(b"[") and s.endswith(b"]"):
            inside = s[1:-1] == section
        if inside:
            out.append(line)
    return out


def cp1252_text(b):
    return b.decode("cp1252", errors="surrogateescape")


def mutations(base):
    L = lines_of(base)
    P0, P1, P2, P3 = b"Patch 0", b"Patch 1", b"Patch 2", b"Patch 3"
    m = {}

    def add(name, data):
        assert name not in m, name
        m[name] = data

    def key(name, section, k, line, occurrence=0):
        add(name, join(replace_key(L, section, k, line, occurrence)))

    add("as is, LF", base)
    add("as is, CR LF", join(L))
    add("CR only", join(L, b"\r"))
    add("CR CR LF", join(L, b"\r\r\n"))
    add("LF CR", join(L, b"\n\r"))
    rnd = random.Random(7)
    add("mixed line ends", b"".join(l + rnd.choice([b"\r\n", b"\n", b"\r", b"\r\r\n"]) for l in L))
    add("no line end at the end", join(L).rstrip(b"\r\n"))
    add("blank lines everywhere", join([x for l in L for x in (l, b"", b"  ", b"\t")]))
    add("^Z at the end", join(L) + b"\x1a")
    add("garbage at the end, no line end", join(L).rstrip(b"\r\n") + b"\r\ngarbage")
    add("key at the end, no line end", join(L).rstrip(b"\r\n") + b"\r\n[Extra]\r\nName = tail")
    add("open header at the end", join(L).rstrip(b"\r\n") + b"\r\n[Patch 9")
    add("empty file", b"")
    add("only CR LF", b"\r\n\r\n")

    # Quotes.
    for n, v in [("double", b'"Quoted lead"'), ("single", b"'Quoted lead'"),
                 ("mismatched", b"\"Quoted lead'"), ("left only", b'"Quoted lead'),
                 ("right only", b'Quoted lead"'), ("inside", b'Quo"ted" lead'),
                 ("empty double", b'""'), ("empty single", b"''"), ("lone double", b'"'),
                 ("lone single", b"'"), ("blanks inside", b'"  Quoted  "'),
                 ("blanks outside", b' \t "Quoted" \t '), ("three", b'"""'),
                 ("nested", b"\"'x'\""), ("quote then text", b'"a"b')]:
        key("quotes: " + n, P0, b"Name", b"Name = " + v)
    key("quotes: number", P1, b"Volume", b'Volume = "5"')
    key("quotes: single number", P1, b"Gain", b"Gain='7'")
    key("quotes: channel", P2, b"Channel", b'Channel = "Clean 2"')

    # Blanks.
    key("blanks: around key", P0, b"Name", b"  \t Name \t = x")
    key("blanks: around value", P0, b"Name", b"Name=\t  spaced out \t ")
    key("blanks: only spaces", P0, b"Name", b"Name =    ")
    key("blanks: only tabs", P0, b"Name", b"Name =\t\t")
    key("blanks: empty value", P0, b"Name", b"Name =")
    key("blanks: VT FF ^Z", P0, b"Name", b"\x0bName\x0c=\x1a\x0bVT\x0cFF\x1a")
    key("blanks: no-break space", P0, b"Name", b"\xa0Name\xa0=\xa0nbsp\xa0")
    key("blanks: control chars", P0, b"Name", b"Name=\x01a\x1f")
    key("blanks: inside key", P0, b"Name", b"Na me = x")
    add("blanks: around header", join(replace_header(L, P0, b"  [ \tPatch 0\t ]  ")))
    add("blanks: before bracket", join(replace_header(L, P1, b"\t[Patch 1]")))
    add("blanks: VT in header", join(replace_header(L, P1, b"[\x0bPatch 1\x0c]")))
    add("blanks: indented file", join([b"   " + l for l in L]))

    # Lines without '=', '=' in keys and values.
    add("no '=': garbage lines", join(insert_before(L, P0, b"Volume", [b"garbage", b"more garbage"])))
    add("no '=': key without '=' first", join(insert_before(L, P0, b"Name", [b"Name"])))
    add("no '=': key without '=' after", join(insert_before(L, P0, b"Gain", [b"Volume"])))
    key("'=': in value", P0, b"Name", b"Name = a=b=c")
    key("'=': in key", P0, b"Name", b"Na=me = x")
    key("'=': key only '='", P0, b"Name", b"=")
    add("'=': nameless keys", join(insert_before(L, P0, b"Name", [b"= one", b"= two", b"=three"])))
    key("'=': blank before '='", P0, b"Name", b"  = value")

    # Sections.
    dup = section_block(L, P1)
    dup = [l.replace(b"Song 01", b"Dup 01") for l in dup]
    add("sections: duplicate after", join(L + dup))
    add("sections: duplicate before", join(dup + L))
    add("sections: duplicate other case", join([l.replace(b"[Patch 1]", b"[PATCH 1]") for l in dup] + L))
    add("sections: text after ]", join(replace_header(L, P0, b"[Patch 0] ; first")))
    add("sections: ] twice", join(replace_header(L, P0, b"[Patch 0]x]")))
    add("sections: ] in name", join(replace_header(L, P0, b"[Patch ]0]")))
    add("sections: missing ]", join(replace_header(L, P1, b"[Patch 1")))
    add("sections: missing ] with =", join(replace_header(L, P1, b"[Patch 1=x")))
    add("sections: [ inside", join(replace_header(L, P0, b"[Pa[tch 0]")))
    add("sections: [[ ]]", join(replace_header(L, P0, b"[[Patch 0]]")))
    add("sections: empty name", join(replace_header(L, P2, b"[]")))
    add("sections: blank name", join(replace_header(L, P2, b"[   ]")))
    add("sections: keys before the first", join([b"Name = top", b"Volume=3"] + L))
    add("sections: header with =", join(replace_header(L, P0, b"[Patch 0]=1")))
    add("sections: other case", join(replace_header(L, P0, b"[pAtCh 0]")))
    add("sections: no blank lines", join([l for l in L if l.strip()]))

    # Duplicate keys, case, comments.
    add("keys: duplicate", join(insert_before(L, P0, b"Volume", [b"Volume = 9"])))
    add("keys: duplicate after", join(replace_key(L, P0, b"Volume", [b"Volume = 0", b"Volume = 9"])))
    key("keys: upper case", P0, b"Name", b"NAME = upper")
    key("keys: lower case", P0, b"Volume", b"volume = 4")
    key("keys: high bytes in key", P0, b"Name", b"N\xe4me = x")
    add("comments: ';' line", join(insert_before(L, P0, b"Name", [b"; a comment", b";Name = commented"])))
    add("comments: '#' line", join(insert_before(L, P0, b"Name", [b"# a comment", b"#Name = hashed"])))
    add("comments: ';' at top", join([b"; library", b";", b"#"] + L))
    add("comments: indented ';'", join(insert_before(L, P0, b"Name", [b"   ;Name = commented"])))
    key("comments: ';' in value", P0, b"Name", b"Name = lead ; comment")
    key("comments: '#' in value", P0, b"Name", b"Name = lead # 2")

    # Encodings.
    text = cp1252_text(join(L))
    add("BOM: UTF-8", b"\xef\xbb\xbf" + join(L))
    add("BOM: UTF-8 twice", b"\xef\xbb\xbf\xef\xbb\xbf" + join(L))
    add("BOM: UTF-8 only", b"\xef\xbb\xbf")
    add("BOM: UTF-16 LE", b"\xff\xfe" + text.encode("utf-16-le"))
    add("BOM: UTF-16 BE", b"\xfe\xff" + text.encode("utf-16-be"))
    add("BOM: UTF-16 LE, CR only", b"\xff\xfe" + cp1252_text(join(L, b"\r")).encode("utf-16-le"))
    add("BOM: UTF-16 LE, odd length", b"\xff\xfe" + text.encode("utf-16-le") + b"Z")
    add("BOM: UTF-16 LE only", b"\xff\xfe")
    uni = text.replace("Song 00 lead", "S\u00f6ng \u00e9\u20ac\u0160") \
              .replace("Song 01 lead", "\u014csaka \u2013 \u00bd") \
              .replace("Song 02 lead", "\u2003em\u2003\uff1d\u3000") \
              .replace("Song 03 lead", "\ud83c\udfb8 x \u4e2d") \
              .replace("Song 04 lead", "\uff02wide\uff02") \
              .replace("Song 05 lead", "\u0394\u03a9\u0100\u0101")
    uni = uni.encode("utf-16", "surrogatepass").decode("utf-16")
    add("BOM: UTF-8, non-ASCII", b"\xef\xbb\xbf" + uni.encode("utf-8"))
    add("BOM: UTF-16 LE, non-ASCII", b"\xff\xfe" + uni.encode("utf-16-le"))
    add("BOM: UTF-16 BE, non-ASCII", b"\xfe\xff" + uni.encode("utf-16-be"))
    add("BOM: UTF-16 LE, NUL", b"\xff\xfe" + text.replace("Song 00", "So\0ng").encode("utf-16-le"))
    key_bad = join(replace_key(L, P0, b"Name", b"Name = a\xff\xfeb\xc3(\xe2\x80x\xed\xa0\x80\xf0\x9f\x8e\xc0\x80\xf4\x90\x80\x80z"))
    add("BOM: UTF-8, broken sequences", b"\xef\xbb\xbf" + key_bad)
    add("BOM: UTF-8, cut off at the end", b"\xef\xbb\xbf" + join(L).rstrip(b"\r\n") + b"\r\n[Extra]\r\nName=a\xf0(b")
    add("no BOM: UTF-8 text", join(L).replace(b"Song 00 lead", "S\u00f6ng \u00e9".encode("utf-8")))
    add("no BOM: starts like UTF-16", b"\xff\xfe" + join(L))

    # NUL bytes.
    key("NUL: in value", P0, b"Name", b"Name = ab\x00cd")
    key("NUL: in quoted value", P0, b"Name", b'Name = "ab\x00"')
    key("NUL: in key", P0, b"Name", b"Name\x00x = v")
    key("NUL: starts the line", P0, b"Name", b"\x00Name = v")
    key("NUL: value is NUL", P0, b"Name", b"Name = \x00")
    add("NUL: in header", join(replace_header(L, P1, b"[Patch 1\x00x]")))
    add("NUL: line of NULs", join(insert_before(L, P0, b"Name", [b"\x00\x00\x00"])))
    add("NUL: blank then NUL", join(insert_before(L, P0, b"Name", [b" \x00=x"])))

    # Long lines.
    key("long: value 300", P0, b"Name", b"Name = " + b"v" * 300)
    key("long: value 70000", P0, b"Name", b"Name = " + b"w" * 70000)
    key("long: key 5000", P0, b"Name", b"K" * 5000 + b" = long key")
    add("long: header 5000", join(replace_header(L, P3, b"[" + b"H" * 5000 + b"]")))
    add("huge file", join(L) + b"\r\n; " + b"x" * (1024 * 1024) + b"\r\n")

    # High bytes.
    key("high: name", P0, b"Name", b"Name = \x80\x81\x8d\x8f\x90\x9d\x9f\xa0\xe9\xff")
    key("high: value edges", P0, b"Name", b"Name=\xa0\x85x\x85\xa0")
    add("high: section", join(replace_header(L, P3, b"[Patch \xe9]")))
    key("high: upper and lower", P0, b"Name", b"\xc9 = e acute")
    return m


def random_mixes(base, count, seed):
    """Files with many small changes at random places, of the kinds above."""
    rnd = random.Random(seed)
    out = {}
    L = lines_of(base)
    edits = [
        lambda l: b"  " + l,
        lambda l: l + b" \t",
        lambda l: l.replace(b"=", b" = ", 1),
        lambda l: l.replace(b"= ", b'= "', 1) + b'"' if b"=" in l else l,
        lambda l: l.replace(b"= ", b"= '", 1) + b"'" if b"=" in l else l,
        lambda l: l.replace(b"= ", b'= "', 1) if b"=" in l else l,
        lambda l: l.upper(),
        lambda l: l.lower(),
        lambda l: b";" + l,
        lambda l: b"#" + l,
        lambda l: l.replace(b"]", b"") if l.startswith(b"[") else l,
        lambda l: l + b" x]" if l.startswith(b"[") else l,
        lambda l: l.replace(b"=", b""),
        lambda l: l + b"\x1a",
        lambda l: l + b"\x00tail",
        lambda l: l.replace(b"o", b"\xf6"),
        lambda l: b"\x0b" + l + b"\x0c",
        lambda l: l + b"\r",
        lambda l: b"",
    ]
    for i in range(count):
        lines = list(L)
        for _ in range(rnd.randint(3, 40)):
            j = rnd.randrange(len(lines))
            if rnd.random() < 0.15:
                lines.insert(j, lines[rnd.randrange(len(lines))])
            else:
                lines[j] = rnd.choice(edits)(lines[j])
        end = rnd.choice([b"\r\n", b"\n", b"\r"])
        out["random %d" % i] = join(lines, end)
    return out


# ---------------------------------------------------------------------------------------------
# Running the dumps


def esc(b):
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02X" % c for c in b)


def unesc(s):
    return re.sub(r"\\x([0-9A-F]{2})", lambda mo: chr(int(mo.group(1), 16)), s).encode("latin-1")


def library_queries(base):
    qs = []
    for line in lines_of(base):
        s = line.strip()
        if s.startswith(b"[") and s.endswith(b"]"):
            sec = s[1:-1]
        elif b"=" in line:
            qs.append((sec, line.split(b"=", 1)[0].strip()))
    # A few that ask differently for the same keys.
    qs += [(b"patch 0", b"NAME"), (b" Patch 0 ", b" Name "), (b"Patch 0", b"name\x1a"),
           (b"", b"Name"), (b"", b"Volume"), (b"Extra", b"Name"), (b"Patch 1", b"Dup"),
           (b"Patch 0", b";Name"), (b"Patch 0", b"#Name"), (b"Patch 0", b""),
           (b"Patch 0]x", b"Name"), (b"Pa[tch 0", b"Name"), (b"[Patch 0", b"Name"),
           (b"Patch 1", b"[Patch 1"), (b"Patch ]0", b"Name"), (b"[Patch 0]", b"Name"),
           (b"N\xe4me", b"x"), (b"Patch 0", b"N\xe4me"), (b"Patch 0", b"\xc9"),
           (b"Patch 0", b"\xe9"), (b"Patch \xe9", b"Name"), (b"Patch \xc9", b"Name"),
           (b"Patch 0", b"Na"), (b"Patch 0", b"Na me"), (b"Patch 0", b"K" * 5000),
           (b"H" * 5000, b"Name"), (b"Patch 1\x00x", b"Name")]
    return qs


def write_jobs(path, files, queries, windows):
    with open(path, "w") as f:
        for name, p in files:
            shown = ("Z:" + p.replace("/", "\\")) if windows else p
            f.write("F\t%s\n" % esc(shown.encode()))
            for s, k in queries.get(name, []):
                if b"\x00" in s or b"\x00" in k:
                    continue  # a C string cannot hold it
                f.write("Q\t%s\t%s\n" % (esc(s), esc(k)))


def parse_dump(path, names):
    """name -> {"S": [...], "K": [...], "V": {(sec, key): value or None}}"""
    result, cur = {}, None
    it = iter(names)
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            parts = line.split("\t")
            if parts[0] == "F":
                cur = {"S": [], "K": [], "V": {}}
                result[next(it)] = cur
            elif parts[0] == "S":
                cur["S"].append(unesc(parts[1]))
            elif parts[0] == "K":
                cur["K"].append((unesc(parts[1]), unesc(parts[2])))
            elif parts[0] == "V":
                v = parts[3]
                cur["V"][(unesc(parts[1]), unesc(parts[2]))] = None if v == "-" else unesc(v[1:])
    return result


def run_dumps(build, corpus, files, queries, tag, jobs=2):
    """Runs both dumps over the files; Wine in `jobs` processes at once, since most of its time
    goes in waiting on its server."""
    names = [n for n, _ in files]
    out_dir = os.path.join(corpus, "dumps")
    os.makedirs(out_dir, exist_ok=True)
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", "/work/oracle-wine/prefix")
    env["WINEDEBUG"] = "-all"
    exe = os.path.join(build, "ini-oracle", "profile_dump.exe")
    chunks = [files[i::jobs] for i in range(jobs)]
    procs, outs = [], []
    for c, chunk in enumerate(chunks):
        if not chunk:
            continue
        wjobs = os.path.join(out_dir, "%s.%d.win.jobs" % (tag, c))
        wout = os.path.join(out_dir, "%s.%d.win.out" % (tag, c))
        write_jobs(wjobs, chunk, queries, True)
        procs.append(subprocess.Popen([WINE, exe, "Z:" + wjobs.replace("/", "\\"),
                                       "Z:" + wout.replace("/", "\\")], env=env))
        outs.append((wout, [n for n, _ in chunk]))
    ojobs, oout = os.path.join(out_dir, tag + ".our.jobs"), os.path.join(out_dir, tag + ".our.out")
    write_jobs(ojobs, files, queries, False)
    subprocess.run([os.path.join(build, "ini-oracle", "our_dump"), ojobs, oout], check=True)
    for p in procs:
        if p.wait() != 0:
            raise SystemExit("profile_dump.exe failed under Wine")
    win = {}
    for wout, chunk_names in outs:
        win.update(parse_dump(wout, chunk_names))
    return win, parse_dump(oout, names)


def api_key_list(keys):
    """Our key list as the API hands a list back: names one after the other, each ended by a NUL
    and the list by a second one, so that a nameless first key reads as an empty list. That is
    the list format's doing, not the reader's; clsIniFile's list of keys is where it belongs."""
    out, section, first = [], None, True
    for s, k in keys:
        if s != section:
            section, first, dropped = s, True, False
        if first and k == b"":
            dropped = True
        first = False
        if not dropped:
            out.append((s, k))
    return out


def show(b):
    return "-" if b is None else repr(b)[1:] if len(b) < 120 else repr(b[:100])[1:] + "...(%d)" % len(b)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-oracle"))
    ap.add_argument("--base", default=os.path.join(ROOT, "tests", "data", "configparser.vqx"))
    ap.add_argument("--corpus")
    ap.add_argument("--only")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--random", type=int, default=40)
    ap.add_argument("--show", type=int, default=8)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    corpus = os.path.abspath(a.corpus or os.path.join(build, "ini-oracle", "corpus"))
    base = open(a.base, "rb").read()

    cases = mutations(base)
    cases.update(random_mixes(base, a.random, a.seed))
    if a.only:
        cases = {n: d for n, d in cases.items() if a.only in n}
    if a.list:
        print("\n".join(cases))
        return 0
    os.makedirs(corpus, exist_ok=True)
    files = []
    for i, (name, data) in enumerate(cases.items()):
        p = os.path.join(corpus, "m%03d.vqx" % i)
        with open(p, "wb") as f:
            f.write(data)
        # Wine reads a file again on every call while it is less than two seconds old.
        past = time.time() - 3600
        os.utime(p, (past, past))
        files.append((name, p))

    # First what each side lists, with the values of what it lists; then, of the library's own
    # keys, a few odd questions and what the other side listed, what each was not asked yet.
    win, our = run_dumps(build, corpus, files, {}, "first")
    base_q = library_queries(base)
    more = {}
    for n, _ in files:
        asked = set(base_q) | set(win[n]["V"]) | set(our[n]["V"])
        more[n] = sorted(q for q in asked if q not in win[n]["V"] or q not in our[n]["V"])
    if any(more.values()):
        win2, our2 = run_dumps(build, corpus, files, more, "second")
        for n, _ in files:
            win[n]["V"].update(win2[n]["V"])
            our[n]["V"].update(our2[n]["V"])

    differing, expected, artefacts = 0, [], []
    for (n, p) in files:
        w, o = win[n], our[n]
        diffs = []
        if w["S"] != o["S"]:
            diffs.append("sections: windows %s / ours %s" % (
                [show(x) for x in w["S"][:6]], [show(x) for x in o["S"][:6]]))
        ok = api_key_list(o["K"])
        if ok != o["K"]:
            artefacts.append(n)
        if w["K"] != ok:
            wk = w["K"]
            i = next((i for i in range(min(len(wk), len(ok))) if wk[i] != ok[i]), min(len(wk), len(ok)))
            diffs.append("key lists (%d / %d), first difference at %d: windows %s / ours %s" % (
                len(wk), len(ok), i, [show(x) for x in wk[i:i + 1]], [show(x) for x in ok[i:i + 1]]))
        for q in sorted(set(w["V"]) | set(o["V"])):
            wv, ov = w["V"].get(q, "?"), o["V"].get(q, "?")
            if wv != ov:
                diffs.append("[%s] %s: windows %s / ours %s" % (show(q[0]), show(q[1]), show(wv), show(ov)))
        values = len(w["V"])
        if not diffs:
            continue
        if n in EXPECTED:
            expected.append(n)
            continue
        differing += 1
        print("%s (%s): %d differences among %d values" % (n, os.path.basename(p), len(diffs), values))
        for d in diffs[:a.show]:
            print("    " + d)
        if len(diffs) > a.show:
            print("    ...")
    total_values = sum(len(win[n]["V"]) for n, _ in files)
    print("%d files, %d values compared: %d files differ" % (len(files), total_values, differing))
    for n in expected:
        print("known difference kept: %s: %s" % (n, EXPECTED[n]))
    if artefacts:
        print("key lists read as the API's list format hands them back (a nameless first key "
              "ends the list) in: %s" % ", ".join(artefacts))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
