#!/usr/bin/python3
"""An outside MIDI peer on JACK that plays the preamp for vqxtool.

It uses python-rtmidi, not the project's code, so it checks the bytes that really go over the
ports:
  1. `vqxtool send` must deliver the library as one dump, byte for byte.
  2. `vqxtool receive` must skip foreign messages, take the first dump even with wrong
     checksums (the preamp's own dump is taken as it comes), and write it unchanged.

usage: preamp_peer.py VQXTOOL LIBRARY.vqx WORKDIR
Exit 0 when every check holds; otherwise prints what failed and exits 1.
"""
import os
import re
import subprocess
import sys
import time

import rtmidi

DUMP_SIZE = 1316
HEADER = bytes([0xF0, 0x00, 0x20, 0x16, 0x01])


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.stderr.flush()
    os._exit(1)


def wait_until(condition, seconds, step=0.02):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def connections(port):
    """The ports connected to a JACK port, from jack_lsp."""
    out = subprocess.run(["jack_lsp", "-c", port], capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines()[1:] if line.startswith((" ", "\t"))]


def open_ports(tag):
    """The peer's two JACK clients, open for the whole run: closing a JACK port while its
    process callback runs can crash python-rtmidi, so they are never closed."""
    peer_in = rtmidi.MidiIn(rtapi=rtmidi.API_UNIX_JACK, name="Peer " + tag)
    peer_in.ignore_types(sysex=False, timing=True, active_sense=True)
    peer_in.open_virtual_port("in")
    peer_out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name="Peer %s Out" % tag)
    peer_out.open_virtual_port("out")
    return peer_in, peer_out


def check_send(tool, library, work, tag, peer):
    expected_path = os.path.join(work, "expected.syx")
    subprocess.run([tool, "convert", library, expected_path], check=True)
    expected = open(expected_path, "rb").read()
    if len(expected) != DUMP_SIZE:
        fail("the converted library is %d bytes, not %d" % (len(expected), DUMP_SIZE))

    got = []
    peer.set_callback(lambda event, _: got.append(bytes(event[0])))
    started = time.monotonic()
    sent = subprocess.run([tool, "send", library, "--out", "Peer %s:in" % tag, "--api", "jack"],
                          capture_output=True, text=True, timeout=30)
    elapsed = time.monotonic() - started
    if sent.returncode != 0:
        fail("vqxtool send exited %d: %s" % (sent.returncode, sent.stderr.strip()))
    if not wait_until(lambda: got, 5):
        fail("the peer received nothing from vqxtool send")
    time.sleep(0.2)
    if len(got) != 1:
        fail("vqxtool send arrived as %d messages, not one dump" % len(got))
    if got[0] != expected:
        first = next(i for i in range(min(len(got[0]), len(expected)))
                     if got[0][i] != expected[i]) if len(got[0]) == len(expected) else -1
        fail("the dump differs from the library (%d bytes, first difference at %d)"
             % (len(got[0]), first))
    # The wire of a DIN cable carries 3125 bytes a second; send waits for it.
    if elapsed < DUMP_SIZE / 3125.0:
        fail("vqxtool send returned after %.3f s, before the dump's wire time" % elapsed)
    return expected


def check_receive(tool, expected, work, tag, peer):
    # The preamp's dump with two checksums spoiled: the editor takes it as it comes.
    dump = bytearray(expected)
    dump[100] = (dump[100] + 1) & 0x7F
    dump[DUMP_SIZE - 2] = (dump[DUMP_SIZE - 2] + 3) & 0x7F
    dump = bytes(dump)
    if not dump.startswith(HEADER):
        fail("the dump does not start with the preamp's header")

    port = "Peer %s Out:out" % tag
    target = os.path.join(work, "received.syx")
    tool_run = subprocess.Popen(
        [tool, "receive", target, "--in", port, "--timeout", "20", "--api", "jack"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Each look with jack_lsp is a JACK client that comes and goes. While vqxtool's own client is
    # being made, such comings and goings can leave the peer's JACK library signalling a client
    # that is gone in place of vqxtool's, which then never runs (seen with JACK 1.9.21): give
    # vqxtool a moment first, and look seldom.
    time.sleep(1.0)
    if not wait_until(lambda: connections(port) or tool_run.poll() is not None, 10, step=0.25):
        tool_run.kill()
        fail("vqxtool receive never connected to the peer")
    time.sleep(0.1)
    foreign_before = [
        [0xC0, 5],                                    # a program change
        [0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7],         # identity request
        [0xF0, 0x00, 0x20, 0x16, 0x01, 0x10, 0xF7],   # the preamp's header, but short
    ]
    for message in foreign_before:
        peer.send_message(message)
        time.sleep(0.02)
    # A flood of notes before the dump: told as counts, it costs a few lines, not one a note.
    notes = 2000
    for i in range(notes):
        peer.send_message([0x90, i % 128, 64])
        if i % 200 == 199:
            time.sleep(0.01)
    time.sleep(0.05)
    peer.send_message(list(dump))
    time.sleep(0.05)
    peer.send_message([0xB0, 7, 100])
    peer.send_message([0xF0, 0x43, 0x10, 0x00, 0xF7])
    try:
        out, err = tool_run.communicate(timeout=25)
    except subprocess.TimeoutExpired:
        tool_run.kill()
        fail("vqxtool receive did not finish")
    if tool_run.returncode != 0:
        fail("vqxtool receive exited %d: %s" % (tool_run.returncode, err.strip()))
    received = open(target, "rb").read()
    if received != dump:
        fail("the received file is not the dump as sent (%d bytes)" % len(received))
    lines = [l for l in err.splitlines() if "skipped" in l]
    skipped = 0
    for line in lines:
        one = re.search(r"skipped a foreign message of \d+ bytes", line)
        many = re.search(r"skipped (\d+) foreign messages \(\d+ bytes\)", line)
        skipped += 1 if one else int(many.group(1)) if many else 0
    if skipped != len(foreign_before) + notes:
        fail("vqxtool receive reported %d foreign messages, not %d:\n%s"
             % (skipped, len(foreign_before) + notes, err))
    if len(lines) > 4:
        fail("vqxtool receive told the foreign messages in %d lines:\n%s" % (len(lines), err))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tool, library, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    tag = str(os.getpid())
    peer_in, peer_out = open_ports(tag)
    expected = check_send(tool, library, work, tag, peer_in)
    check_receive(tool, expected, work, tag, peer_out)
    print("peer: vqxtool send and receive carried the dumps byte for byte")
    return 0


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    sys.stderr.flush()
    # python-rtmidi's JACK clients can crash while the interpreter tears them down; every check
    # is done by now, so leave without that teardown.
    os._exit(code)
