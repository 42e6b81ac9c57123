#!/usr/bin/python3
"""An outside device on JACK, written with python-rtmidi, that floods the editor's MIDI input.

It sends a flood of foreign system-exclusive messages, every tenth message a run of bytes
without a status byte, paced so that JACK itself keeps every one: RtMidi's JACK output holds
16 KB between two cycles and a cycle carries some 32 KB, so the flood goes out in small slices
a couple of milliseconds apart. Afterwards it plays the preamp's dump button, and each dump
comes right behind a foreign message cut short, as when the flooding device is unplugged
in the middle of one: RtMidi glues what follows such a message to it.

usage: flood_peer.py TAG STATE_DIR DUMP.syx COUNT
  port:             "Flood TAG Out:out"
  STATE_DIR/ready   written by the peer once its port exists
  STATE_DIR/go      created by the test: once the port is connected the flood goes out, and
                    STATE_DIR/flooded holds "SENT SECONDS JUNK" when it is done
  STATE_DIR/send    created by the test: the peer sends a message cut short and DUMP.syx,
                    then removes the file
  STATE_DIR/quit    created by the test: the peer ends
"""
import os
import subprocess
import sys
import time

import rtmidi

CUT_SHORT = [0xF0, 0x7D, 0x01, 0x02]
SLICE_SECONDS = 0.002
# A flood of COUNT messages in about one second.
SLICES_PER_SECOND = int(1 / SLICE_SECONDS)


def connected(port):
    out = subprocess.run(["jack_lsp", "-c", port], capture_output=True, text=True).stdout
    return any(line.startswith((" ", "\t")) for line in out.splitlines()[1:])


def flood_message(i):
    """Message i of the flood: foreign system-exclusive messages of 14 to 133 bytes, and every
    tenth one three data bytes with no status byte before them."""
    if i % 10 == 9:
        return [0x01, 0x02, 0x03]
    body = [(i * 7 + k) & 0x7F for k in range(10 + (i * 37) % 120)]
    return [0xF0, 0x7D, (i >> 7) & 0x7F, i & 0x7F] + body + [0xF7]


def flood(out, count):
    per_slice = max(1, count // SLICES_PER_SECOND)
    started = time.monotonic()
    next_slice = started
    junk = 0
    for first in range(0, count, per_slice):
        now = time.monotonic()
        if next_slice > now:
            time.sleep(next_slice - now)
        # A peer that fell behind does not catch up in one burst, which would overrun JACK.
        next_slice = max(next_slice, time.monotonic() - SLICE_SECONDS) + SLICE_SECONDS
        for i in range(first, min(count, first + per_slice)):
            message = flood_message(i)
            junk += message[0] < 0x80
            out.send_message(message)
    return time.monotonic() - started, junk


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    tag, state_dir, dump_path, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    dump = list(open(dump_path, "rb").read())
    out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name="Flood %s Out" % tag)
    out.open_virtual_port("out")
    port = "Flood %s Out:out" % tag
    write(os.path.join(state_dir, "ready"), "ready")
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        if os.path.exists(os.path.join(state_dir, "quit")):
            break
        go = os.path.join(state_dir, "go")
        if os.path.exists(go):
            os.remove(go)
            waited = time.monotonic() + 20
            while not connected(port) and time.monotonic() < waited:
                time.sleep(0.01)
            # JACK joins a fresh connection in one of its next cycles.
            time.sleep(0.05)
            seconds, junk = flood(out, count)
            write(os.path.join(state_dir, "flooded"), "%d %.3f %d" % (count, seconds, junk))
        send = os.path.join(state_dir, "send")
        if os.path.exists(send):
            os.remove(send)
            out.send_message(CUT_SHORT)
            out.send_message(dump)
        time.sleep(0.01)
    sys.stdout.flush()
    # python-rtmidi's JACK teardown can crash; everything is sent by now.
    os._exit(0)


if __name__ == "__main__":
    main()
