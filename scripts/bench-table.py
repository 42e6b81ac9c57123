#!/usr/bin/python3
"""Runs the benchmarks of a build and prints one table of what they measured.

    scripts/bench-table.py [--build-dir DIR] [--repetitions N]

DIR defaults to $VQX_BUILD_DIR, else build/. It must hold bench_library; the real-time rows
need bench_realtime, the start-up and memory rows vqx-editor, bench_startup and bare_qt_window (built with the
editor). Each figure is a measurement, never a pass or a fail: the script ends with 0 whenever
the benchmarks ran, whatever they found, and with 1 when a part could not be measured (the
table says which and why).

The windows run under Xvfb when xvfb-run is installed (the script starts itself again under it),
otherwise on Qt's offscreen platform; the table says which.
"""

import argparse
import configparser
import contextlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

XVFB_MARK = "VQX_BENCH_UNDER_XVFB"

# The wire to the preamp: 31250 baud, ten bits a byte.
WIRE_BYTES_PER_SECOND = 3125.0
DUMP_BYTES = 1316
BLOCK_BYTES = 137
# A command after a click feels instant below about a tenth of a second.
INSTANT_SECONDS = 0.1
# Undo held down repeats with the keyboard: the document's share of a step must leave the frame
# at 60 Hz to the repaint of the views.
FRAME_SECONDS = 1 / 60


def note(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Formatting


def fmt_seconds(s):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if s >= scale or unit == "ns":
            value = s / scale
            digits = 0 if value >= 100 else 1 if value >= 10 else 2
            return f"{value:.{digits}f} {unit}"
    return f"{s} s"


def fmt_rate(bytes_per_second):
    for unit, scale in (("GB/s", 1e9), ("MB/s", 1e6), ("kB/s", 1e3)):
        if bytes_per_second >= scale:
            return f"{bytes_per_second / scale:.1f} {unit}"
    return f"{bytes_per_second:.0f} B/s"


def fmt_mib(kib):
    return f"{kib / 1024:.1f} MiB"


def fmt_bytes(b):
    for unit, scale in (("MB", 1e6), ("kB", 1e3)):
        if b >= scale:
            return f"{b / scale:.2f} {unit}"
    return f"{b:.0f} B"


def fmt_factor(f):
    if f >= 1000:
        return f"{f:,.0f}".replace(",", " ")
    return f"{f:.1f}" if f >= 10 else f"{f:.2f}"


def faster(ours, theirs, what="faster"):
    """How ours compares with a reference time, as words."""
    if ours <= 0 or theirs <= 0:
        return "n/a"
    if ours <= theirs:
        return f"x{fmt_factor(theirs / ours)} {what}"
    return f"x{fmt_factor(ours / theirs)} slower"


def within(ours, goal, resolution=0.0):
    """Ours against a goal; a difference below the measurement's resolution is no verdict."""
    if ours <= goal:
        return f"within goal ({ours / goal:.0%} of it)"
    if ours - goal <= resolution:
        return f"at goal (+{fmt_seconds(ours - goal)}, below the resolution)"
    return f"over goal by {fmt_seconds(ours - goal)}"


@contextlib.contextmanager
def part(table, title):
    """A part that cannot be measured says so in the table and leaves the others be."""
    try:
        yield
    except (RuntimeError, subprocess.CalledProcessError, OSError, KeyError, ValueError,
            ZeroDivisionError) as e:
        reason = (str(e).strip().splitlines() or ["failed"])[-1]
        table.section(f"{title}: not measured ({reason[:100]})")
        table.failed = True
        note(f"bench-table: {title}: {e}")


class Table:
    HEAD = ("Measure", "Ours", "Reference / goal", "Ratio / verdict")

    def __init__(self):
        self.rows = []
        self.failed = False

    def section(self, title):
        self.rows.append(title)

    def row(self, *cells):
        self.rows.append(tuple(str(c) for c in cells))

    def render(self):
        widths = [len(h) for h in self.HEAD]
        for r in self.rows:
            if isinstance(r, tuple):
                widths = [max(w, len(c)) for w, c in zip(widths, r)]
        line = "  ".join("-" * w for w in widths)
        out = ["  ".join(h.ljust(w) for h, w in zip(self.HEAD, widths)).rstrip(), line]
        for r in self.rows:
            if isinstance(r, tuple):
                out.append("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
            else:
                out.append(r)
        return "\n".join(out)


# ---------------------------------------------------------------------------------------------
# A folder of library files for the index

INDEX_FILES = 10000
INDEX_SAMPLE = 1000
INDEX_COLD_GOAL = 2.5
INDEX_UNCHANGED_GOAL = 0.15
FIND_GOAL = 0.016
INDEX_MEMORY_GOAL_MIB = 200


def make_corpus(library_file, folder, count):
    """Writes `count` variants of the library file, a hundred to a folder, every name its own."""
    text = open(library_file, "rb").read()
    for i in range(count):
        sub = os.path.join(folder, f"{i // 100:03d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"lib{i:05d}.vqx"), "wb") as f:
            f.write(text.replace(b"Bench patch ", b"B%05d p " % i))


def configparser_scan(folder, sample):
    """Seconds for configparser to read `sample` of the files and take every patch's name."""
    paths = []
    for root, _dirs, files in os.walk(folder):
        paths += [os.path.join(root, f) for f in files]
    paths = sorted(paths)[:sample]
    start = time.perf_counter()
    for path in paths:
        parser = new_parser()
        parser.read(path, encoding="cp1252")
        for section in parser.sections():
            if section.startswith("Patch"):
                parser[section].get("Name")
    return time.perf_counter() - start


# ---------------------------------------------------------------------------------------------
# Running the Google Benchmark binaries

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def run_benchmark(binary, *args, env=None):
    """Runs one benchmark binary with JSON output; returns its list of runs."""
    command = [binary, "--benchmark_format=json", *args]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                          text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{os.path.basename(binary)} ended with {done.returncode}:\n"
                           f"{done.stderr.strip()[-2000:]}")
    runs = json.loads(done.stdout)["benchmarks"]
    for run in runs:
        if run.get("error_occurred"):
            raise RuntimeError(f"{run['name']}: {run.get('error_message', 'failed')}")
    return runs


def best_of(runs, name):
    """The best wall and processor time per iteration over the repetitions of one benchmark."""
    mine = [r for r in runs if r["run_name"].split("/")[0] == name
            and r.get("run_type", "iteration") == "iteration"]
    if not mine:
        raise RuntimeError(f"no run of {name}")
    scale = UNIT_SECONDS[mine[0]["time_unit"]]
    return (min(r["real_time"] for r in mine) * scale,
            min(r["cpu_time"] for r in mine) * scale)


def counters(runs, name, arg=None):
    for r in runs:
        parts = r["run_name"].split("/")
        if parts[0] != name or r.get("run_type", "iteration") != "iteration":
            continue
        if arg is None or str(arg) in parts[1:]:
            return r
    raise RuntimeError(f"no run of {name}" + (f"/{arg}" if arg is not None else ""))


# ---------------------------------------------------------------------------------------------
# Python's configparser on the same library file


def timed(action, rounds, budget):
    """The best mean wall and processor time of `action` over `rounds` rounds of `budget` s."""
    action()  # warm: the first read pays for imports and the page cache
    start = time.perf_counter()
    action()
    once = max(time.perf_counter() - start, 1e-6)
    reps = max(3, int(budget / once))
    best_wall = best_cpu = float("inf")
    for _ in range(rounds):
        wall0, cpu0 = time.perf_counter(), time.process_time()
        for _ in range(reps):
            action()
        best_wall = min(best_wall, (time.perf_counter() - wall0) / reps)
        best_cpu = min(best_cpu, (time.process_time() - cpu0) / reps)
    return best_wall, best_cpu, reps


def new_parser():
    # Keys keep their case and values their percent signs, as the editor reads them.
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    return parser


def configparser_read(path):
    parser = new_parser()
    parser.read(path, encoding="cp1252")
    # Every value is taken out, as the editor takes every value into its records.
    values = 0
    for section in parser.sections():
        for _key, _value in parser.items(section, raw=True):
            values += 1
    return values


def configparser_save(path, library):
    # As the editor saves over an existing library: read it, set every key, write a new file
    # beside it, flush it to disk and put it in the old one's place.
    parser = new_parser()
    parser.read(path, encoding="cp1252")
    for section, keys in library.items():
        if not parser.has_section(section):
            parser.add_section(section)
        for key, value in keys.items():
            parser.set(section, key, value)
    temporary = path + ".new"
    with open(temporary, "w", encoding="cp1252", newline="\r\n") as f:
        parser.write(f, space_around_delimiters=False)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def measure_configparser(source, work, rounds):
    read = timed(lambda: configparser_read(source), rounds, 0.15)
    parser = new_parser()
    parser.read(source, encoding="cp1252")
    library = {s: dict(parser.items(s, raw=True)) for s in parser.sections()}
    target = os.path.join(work, "configparser-save.vqx")
    shutil.copyfile(source, target)
    save = timed(lambda: configparser_save(target, library), rounds, 0.3)
    return read, save, configparser_read(source)


# ---------------------------------------------------------------------------------------------
# Peak memory of a process

# What the editor may need above the bare window: its own windows, pictures and libraries.
PEAK_GOAL_KIB = 10 * 1024


def peak_kib(command, env):
    """Runs `command` to its end; returns its peak resident memory (VmHWM) in KiB."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        _pid, status, usage = os.wait4(process.pid, 0)
    except BaseException:
        process.kill()
        process.wait()
        raise
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} ended with {process.returncode}")
    return usage.ru_maxrss  # Linux gives it in KiB


# ---------------------------------------------------------------------------------------------


def build_type(build_dir):
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build-dir", default=os.environ.get("VQX_BUILD_DIR", "build"))
    ap.add_argument("--repetitions", type=int, default=3,
                    help="repetitions of the short benchmarks; the best is reported (default 3)")
    opts = ap.parse_args()

    if not os.environ.get(XVFB_MARK) and shutil.which("xvfb-run"):
        # One X server for the whole run, so that the start-up and the memory rows share it.
        env = dict(os.environ, **{XVFB_MARK: "xvfb"})
        os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                                sys.executable, os.path.abspath(__file__), *sys.argv[1:]], env)

    bin_dir = os.path.join(os.path.abspath(opts.build_dir), "bin")
    binary = {name: os.path.join(bin_dir, name) for name in
              ("bench_library", "bench_realtime", "bench_startup", "vqx-editor",
               "bare_qt_window", "bench_views", "bench_index", "bench_handoff")}
    if not os.access(binary["bench_library"], os.X_OK):
        sys.exit(f"bench-table: {binary['bench_library']} is missing; build the benchmarks first")
    windows = all(os.access(binary[n], os.X_OK)
                  for n in ("bench_startup", "vqx-editor", "bare_qt_window"))

    under_xvfb = os.environ.get(XVFB_MARK) == "xvfb"
    work = tempfile.mkdtemp(prefix="vqx-bench-")
    env = dict(os.environ)
    # The editor's MIDI may look for a JACK server: it must never start one of its own here.
    env["JACK_NO_START_SERVER"] = "1"
    env["VQX_LOG_DIR"] = os.path.join(work, "log")
    if not under_xvfb:
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "offscreen"
    display = "Xvfb" if under_xvfb else "offscreen"
    load_before = os.getloadavg()[0]
    started = time.monotonic()
    reps = max(1, opts.repetitions)
    table = Table()
    lib = None

    try:
        with part(table, "Dump and library file"):
            library_file = os.path.join(work, "library.vqx")
            subprocess.run([binary["bench_library"], f"--write-library={library_file}"], env=env,
                           check=True)
            size = os.path.getsize(library_file)
            note(f"bench-table: bench_library, best of {reps} (about {9 * reps} s)")
            lib = run_benchmark(binary["bench_library"], f"--library={library_file}",
                                f"--benchmark_repetitions={reps}", "--benchmark_min_time=0.2",
                                env=env)
            note("bench-table: Python's configparser on the same file")
            (py_read, py_save, values) = measure_configparser(library_file, work, max(reps, 3))

            dump_wire = DUMP_BYTES / WIRE_BYTES_PER_SECOND
            block_wire = BLOCK_BYTES / WIRE_BYTES_PER_SECOND
            table.section(f"Dump ({DUMP_BYTES} bytes), processor time, best of {reps}")
            for name, label in (("DumpBuild", "dump build (library to bytes)"),
                                ("DumpParse", "dump parse (bytes to library)")):
                _wall, cpu = best_of(lib, name)
                table.row(label, f"{fmt_seconds(cpu)}, {fmt_rate(DUMP_BYTES / cpu)}",
                          f"its wire time {fmt_seconds(dump_wire)}", faster(cpu, dump_wire))
            _wall, cpu = best_of(lib, "BlockBuild")
            table.row("one block for a live edit", f"{fmt_seconds(cpu)}",
                      f"its wire time {fmt_seconds(block_wire)}", faster(cpu, block_wire))

            table.section(f"Library file (.vqx, {size} bytes, {values} values), wall / processor, "
                          f"best of {reps}")
            wall, cpu = best_of(lib, "VqxLoad")
            table.row("load", f"{fmt_seconds(wall)} / {fmt_seconds(cpu)}",
                      f"configparser read {fmt_seconds(py_read[0])} / {fmt_seconds(py_read[1])}",
                      f"{faster(wall, py_read[0])} / {faster(cpu, py_read[1])}")
            wall, cpu = best_of(lib, "VqxSave")
            table.row("save (over the file, fsync)", f"{fmt_seconds(wall)} / {fmt_seconds(cpu)}",
                      f"configparser write {fmt_seconds(py_save[0])} / {fmt_seconds(py_save[1])}",
                      f"{faster(wall, py_save[0])} / {faster(cpu, py_save[1])}")
            wall, cpu = best_of(lib, "XlsExport")
            table.row(".xls export (100 patches)", f"{fmt_seconds(wall)} / {fmt_seconds(cpu)}",
                      f"goal {fmt_seconds(INSTANT_SECONDS)} (instant)",
                      within(wall, INSTANT_SECONDS))

        with part(table, "Finding patches"):
            if not os.access(binary["bench_index"], os.X_OK):
                raise RuntimeError("bench_index is not built")
            corpus = os.path.join(work, "corpus")
            note(f"bench-table: writing {INDEX_FILES} library files")
            make_corpus(library_file, corpus, INDEX_FILES)
            note(f"bench-table: bench_index, the index cold, unchanged, a search, best of {reps}")
            idx = run_benchmark(binary["bench_index"], f"--corpus={corpus}",
                                f"--benchmark_repetitions={reps}", env=env)
            note(f"bench-table: Python's configparser over {INDEX_SAMPLE} of the files")
            py_scan = configparser_scan(corpus, INDEX_SAMPLE) * INDEX_FILES / INDEX_SAMPLE
            cold = counters(idx, "IndexCold")
            table.section(f"Finding patches: {INDEX_FILES} library files, "
                          f"{cold['patches']:.0f} patches (wall clock, best of {reps})")
            wall, _cpu = best_of(idx, "IndexCold")
            table.row("index from nothing (read every file)", fmt_seconds(wall),
                      f"goal {fmt_seconds(INDEX_COLD_GOAL)}; configparser scan "
                      f"{fmt_seconds(py_scan)} (from {INDEX_SAMPLE} files)",
                      f"{within(wall, INDEX_COLD_GOAL)}, {faster(wall, py_scan)}")
            wall, _cpu = best_of(idx, "IndexUnchanged")
            table.row("index again, nothing changed", fmt_seconds(wall),
                      f"goal {fmt_seconds(INDEX_UNCHANGED_GOAL)}",
                      within(wall, INDEX_UNCHANGED_GOAL))
            wall, _cpu = best_of(idx, "Find")
            table.row("one search over every name", fmt_seconds(wall),
                      f"goal {fmt_seconds(FIND_GOAL)}", within(wall, FIND_GOAL))
            peak = cold["peak_mib"]
            table.row("peak memory, index from nothing", f"{peak:.0f} MiB",
                      f"goal {INDEX_MEMORY_GOAL_MIB} MiB",
                      "within" if peak <= INDEX_MEMORY_GOAL_MIB else
                      f"{peak - INDEX_MEMORY_GOAL_MIB:.0f} MiB over")
            shutil.rmtree(corpus, ignore_errors=True)

        with part(table, "Sending changed patches only"):
            send = os.path.join(bin_dir, "bench_send")
            if not os.access(send, os.X_OK):
                raise RuntimeError("bench_send is not built")
            note(f"bench-table: bench_send, one patch changed since the last dump, best of {reps}")
            sent = run_benchmark(send, f"--benchmark_repetitions={reps}", env=env)
            changed = counters(sent, "ChangedOnly")
            wire = changed["wire_ms"] / 1000
            dump_wire = changed["dump_wire_ms"] / 1000
            table.section(f"Sending changed patches only: one patch changed since the preamp's "
                          f"last dump, best of {reps}")
            table.row("bytes on the wire (one block, program change)",
                      f"{changed['bytes']:.0f} B in {changed['messages']:.0f} messages",
                      f"whole dump {changed['dump_bytes']:.0f} B",
                      f"{changed['bytes'] / changed['dump_bytes']:.0%} of it")
            table.row("their wire time at 31250 baud", fmt_seconds(wire),
                      f"whole dump {fmt_seconds(dump_wire)}", faster(wire, dump_wire, "sooner"))
            _wall, cpu = best_of(sent, "ChangedOnly")
            _wall, whole_cpu = best_of(sent, "WholeDump")
            table.row("build and hand to a port (processor)", fmt_seconds(cpu),
                      f"whole dump {fmt_seconds(whole_cpu)}; wire time {fmt_seconds(wire)}",
                      faster(cpu, wire))
            paced, _cpu = best_of(sent, "ChangedOnlyPaced")
            table.row("sent by the block sender, start to end", fmt_seconds(paced),
                      f"wire time {fmt_seconds(wire)}",
                      f"+{fmt_seconds(max(paced - wire, 0))} margins and timers")

        with part(table, "Undo and redo"):
            if lib is None:
                raise RuntimeError("bench_library did not run")
            table.section(f"Undo and redo, the document's side (no views), processor time, "
                          f"best of {reps}")
            for name, label in (("UndoLoad", "undo of a library load (100 patches, mapping)"),
                                ("RedoLoad", "redo of a library load"),
                                ("UndoValue", "undo of one bar moved"),
                                ("RedoValue", "redo of one bar moved")):
                _wall, cpu = best_of(lib, name)
                verdict = (f"{fmt_factor(FRAME_SECONDS / cpu)} such steps a frame"
                           if cpu <= FRAME_SECONDS else within(cpu, FRAME_SECONDS))
                table.row(label, fmt_seconds(cpu), f"a frame at 60 Hz {fmt_seconds(FRAME_SECONDS)}",
                          verdict)
            for name, label in (("HistoryMemoryValue", "single-value steps"),
                                ("HistoryMemoryLoad", "whole-library steps (loads)")):
                history = counters(lib, name)
                limit = history["history_limit"]
                table.row(f"history of {history['steps']:.0f} {label}",
                          fmt_bytes(history["history_bytes"]),
                          f"{fmt_bytes(history['bytes_per_step'])} a step",
                          f"about {fmt_bytes(history['bytes_per_step'] * limit)} "
                          f"at the limit of {limit:.0f} steps")

            if not os.access(binary["bench_views"], os.X_OK):
                raise RuntimeError("bench_views is not built")
            note("bench-table: bench_views, undo and redo with the views repainted")
            views = run_benchmark(binary["bench_views"], f"--benchmark_repetitions={reps}",
                                  env=env)
            table.section(f"Undo and redo with the views repainted ({display}), wall clock, "
                          f"best of {reps}")
            for name, label in (("BM_UndoRedoLoadWithViews", "a library load, with the repaint"),
                                ("BM_UndoRedoBarStepWithViews", "one bar step, with the repaint")):
                wall, _cpu = best_of(views, name)
                # Each iteration is an undo and a redo, each with its repaint.
                one = wall / 2
                table.row(label, fmt_seconds(one), f"a frame at 60 Hz {fmt_seconds(FRAME_SECONDS)}",
                          within(one, FRAME_SECONDS))
            wall, _cpu = best_of(views, "BM_ShowUnseenLibraryWithViews")
            table.row("a library never shown before, drawn afresh", fmt_seconds(wall),
                      f"a frame at 60 Hz {fmt_seconds(FRAME_SECONDS)}", within(wall, FRAME_SECONDS))

        with part(table, "Start-up"):
            if not windows:
                raise RuntimeError("vqx-editor, bench_startup or bare_qt_window is not built")
            note("bench-table: bench_startup, 10 starts of the editor taking turns with a bare Qt window")
            runs = run_benchmark(binary["bench_startup"], env=env)
            start = counters(runs, "BM_StartUpToFirstPaint")
            goal = start["goal_ms"] / 1000
            ratio_goal = start["goal_ratio"]
            table.section(f"Start-up to the first frame painted whole ({display}), 10 starts "
                          "of each, taking turns with a bare Qt Widgets window started the same way")
            for key, since in (("launch_to_paint_ms", "from process start"),
                               ("first_paint_ms", "from main()")):
                for stat in ("median", "best"):
                    ours = start[f"{stat}_{key}"] / 1000
                    theirs = start[f"bare_{stat}_{key}"] / 1000
                    # The median compares each start with the bare one beside it.
                    ratio = (start[f"pair_ratio_{key[:-3]}"] if stat == "median"
                             else ours / theirs)
                    verdict = "within" if ratio <= ratio_goal else "over"
                    table.row(f"editor {since}, {stat}", fmt_seconds(ours),
                              f"bare Qt window {fmt_seconds(theirs)}",
                              f"x{ratio:.2f} of it (+{fmt_seconds(max(ours - theirs, 0))}), "
                              f"{verdict} goal x{ratio_goal:.2f}")
            launch = start["median_launch_to_paint_ms"] / 1000
            table.row("editor from process start, median, alone", fmt_seconds(launch),
                      f"goal {fmt_seconds(goal)}", within(launch, goal))

        with part(table, "A file handed to the running editor"):
            if not os.access(binary["bench_handoff"], os.X_OK):
                raise RuntimeError("bench_handoff is not built")
            note("bench-table: bench_handoff, 20 files handed to a running editor")
            hand = counters(run_benchmark(binary["bench_handoff"], env=env),
                            "BM_FileToRunningEditor")
            goal = hand["goal_ms"] / 1000
            table.section(f"A file handed to the running editor, opened and painted ({display}), "
                          "20 hand-overs")
            median = hand["median_handoff_ms"] / 1000
            table.row("second start to the file shown, median", fmt_seconds(median),
                      f"goal {fmt_seconds(goal)}", within(median, goal))
            table.row("the same, best / worst",
                      f"{fmt_seconds(hand['best_handoff_ms'] / 1000)} / "
                      f"{fmt_seconds(hand['worst_handoff_ms'] / 1000)}",
                      f"goal {fmt_seconds(goal)}",
                      "worst " + within(hand["worst_handoff_ms"] / 1000, goal))

        with part(table, "Real-time editing"):
            note("bench-table: bench_realtime, 20 drags and 20 single edits (about 60 s)")
            rt = run_benchmark(binary["bench_realtime"], env=env)
            drag = counters(rt, "BM_RealTimeDrag")
            rest = counters(rt, "BM_RealTimeEditAtRest")
            table.section("Real-time editing against the simulated VQX-1 (wall clock)")
            # The benchmark turns the event loop about every 0.2 ms (it sleeps that long between
            # turns), so the sender may act that much late: a difference that small says nothing.
            resolution = 0.0002
            goal = drag["goal_ms"] / 1000
            table.row("drag, final value held after release, mean",
                      fmt_seconds(drag["final_value_after_release_ms"] / 1000),
                      f"two blocks' wire time {fmt_seconds(goal)}",
                      within(drag["final_value_after_release_ms"] / 1000, goal, resolution))
            table.row("drag, the same, best / worst of 10",
                      f"{fmt_seconds(drag['best_after_release_ms'] / 1000)} / "
                      f"{fmt_seconds(drag['worst_after_release_ms'] / 1000)}",
                      f"two blocks' wire time {fmt_seconds(goal)}",
                      "worst " + within(drag["worst_after_release_ms"] / 1000, goal, resolution))
            table.row("drag, fullest input buffer",
                      f"{drag['peak_buffer_bytes']:.0f} B", f"{drag['buffer_bytes']:.0f} B buffer",
                      f"{drag['peak_buffer_bytes'] / drag['buffer_bytes']:.0%} used, "
                      f"{drag['overflow_bytes']:.0f} B lost")
            table.row("drag, blocks sent for 120 moves", f"{drag['blocks_per_drag']:.1f}",
                      "120 moves", f"{120 / drag['blocks_per_drag']:.1f} moves per block")
            for pause in (20, 50):
                paused = counters(rt, "BM_RealTimeDragProgramPause", pause)
                extra = (paused["final_value_after_release_ms"]
                         - drag["final_value_after_release_ms"]) / 1000
                table.row(f"drag, {pause} ms pause after each program change, held after release",
                          fmt_seconds(paused["final_value_after_release_ms"] / 1000),
                          f"no pause {fmt_seconds(drag['final_value_after_release_ms'] / 1000)}",
                          f"{'+' if extra >= 0 else '-'}{fmt_seconds(abs(extra))}, "
                          f"{paused['blocks_per_drag']:.1f} blocks for 120 moves")
            wire = rest["wire_ms"] / 1000
            table.row("single edit at rest, held after, mean",
                      fmt_seconds(rest["edit_held_after_ms"] / 1000),
                      f"its block's wire time {fmt_seconds(wire)}",
                      f"x{rest['edit_held_after_ms'] / 1000 / wire:.2f} of the wire time")
            table.row("single edit at rest, best / worst of 20",
                      f"{fmt_seconds(rest['best_ms'] / 1000)} / "
                      f"{fmt_seconds(rest['worst_ms'] / 1000)}",
                      f"its block's wire time {fmt_seconds(wire)}",
                      f"worst x{rest['worst_ms'] / 1000 / wire:.2f} of the wire time")

        with part(table, "MIDI monitor"):
            monitor_bench = os.path.join(bin_dir, "bench_monitor")
            if not os.access(monitor_bench, os.X_OK):
                raise RuntimeError("bench_monitor is not built")
            note(f"bench-table: bench_monitor, best of {reps}")
            mon = run_benchmark(monitor_bench, f"--benchmark_repetitions={reps}", env=env)
            dump_wire = DUMP_BYTES / WIRE_BYTES_PER_SECOND
            table.section(f"MIDI monitor: a dump ({DUMP_BYTES} bytes) into the editor's input "
                          f"handler, processor time, best of {reps}")
            _wall, closed = best_of(mon, "BM_DumpInMonitorClosed")
            table.row("dump in, monitor closed", fmt_seconds(closed),
                      f"its wire time {fmt_seconds(dump_wire)}", faster(closed, dump_wire))
            for name, label in (("BM_DumpInLampsOnly", "dump in, activity lamps only"),
                                ("BM_DumpInMonitorRecording", "dump in, monitor keeping its list")):
                _wall, cpu = best_of(mon, name)
                table.row(label, fmt_seconds(cpu), f"monitor closed {fmt_seconds(closed)}",
                          f"+{fmt_seconds(max(cpu - closed, 0))} a dump")
            wall, cpu = best_of(mon, "BM_DumpInMonitorWindowOpen")
            table.row(f"dump in, monitor window open ({display}, list and repaint)",
                      f"{fmt_seconds(wall)} / {fmt_seconds(cpu)} processor",
                      f"its wire time {fmt_seconds(dump_wire)}",
                      f"{cpu / dump_wire:.1%} of the wire time (processor)")
            _wall, device = best_of(mon, "BM_SendDeviceItself")
            _wall, tap = best_of(mon, "BM_SendThroughTapClosed")
            table.row("program change sent, through the closed tap", fmt_seconds(tap),
                      f"the device's port itself {fmt_seconds(device)}",
                      f"+{fmt_seconds(max(tap - device, 0))} a message")
            _wall, kept = best_of(mon, "BM_SendThroughTapRecording")
            table.row("program change sent, monitor keeping its list", fmt_seconds(kept),
                      f"its wire time {fmt_seconds(2 / WIRE_BYTES_PER_SECOND)}",
                      faster(kept, 2 / WIRE_BYTES_PER_SECOND))

        with part(table, "Peak memory"):
            if not windows:
                raise RuntimeError("vqx-editor or bare_qt_window is not built")
            note("bench-table: peak memory of the editor walking its windows")
            home = os.path.join(work, "home")
            os.makedirs(home, exist_ok=True)
            fresh = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                         XDG_DATA_HOME=os.path.join(home, "data"))
            bare = peak_kib([binary["bare_qt_window"]], fresh)
            editor = peak_kib([binary["vqx-editor"], "--simulator", "--walk"], fresh)
            table.section(f"Peak memory (VmHWM, {display})")
            table.row("editor, --simulator --walk (10 windows)", fmt_mib(editor),
                      f"bare Qt Widgets window {fmt_mib(bare)}",
                      f"+{fmt_mib(editor - bare)} over bare Qt (x{editor / bare:.2f}), "
                      f"{'within' if editor - bare <= PEAK_GOAL_KIB else 'over'} goal "
                      f"+{fmt_mib(PEAK_GOAL_KIB)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    cores = os.cpu_count()
    print(f"VQX-Editor benchmarks: {cores} cores, load average {load_before:.1f} at the start "
          f"and {os.getloadavg()[0]:.1f} at the end, {opts.build_dir} "
          f"({build_type(opts.build_dir)}), {time.monotonic() - started:.0f} s")
    print()
    print(table.render())
    print()
    print("Figures are measurements, not checks. Python figures are Debian's "
          f"{os.path.basename(sys.executable)} {sys.version.split()[0]}, configparser in-process.")
    # A part that did not run is no measurement: say so in the status too.
    sys.exit(1 if table.failed else 0)


if __name__ == "__main__":
    main()
