#!/usr/bin/python3
"""An outside preamp on JACK for the editor's real-time road, written with python-rtmidi.

It holds its own image of the preamp's memory (the 1316-byte dump) and takes into it, byte for
byte, only what the preamp is known to take: a whole dump, or the message of one patch block
(1 to 8), each block with its marker, number and checksum right. Every other message addressed
to a VQX-1 (F0 00 20 16 01 ...) is refused and counted: a mapping block alone, a wrong
checksum, marker or number, any other length. Other makers' messages and other channel
messages are ignored; every program change is kept. These are the simulated preamp's rules, so
that the two preamps the editor is tried against agree. The test that drives the editor reads
the image back and compares it with the library.

usage: preamp_rt_peer.py TAG INITIAL.syx STATE_DIR
  ports:      "PeerRT TAG:in" (the editor sends here), "PeerRT TAG Out:out" (the preamp's output)
  STATE_DIR/send   created by the test: the peer sends its memory as a dump, then removes it
  STATE_DIR/quit   created by the test: the peer ends
  STATE_DIR/memory.syx, programs, rejected, taken: written after the messages that came
                   together (rejected holds the count of refused messages, taken every message
                   in hexadecimal, one a line, in the order they came)
"""
import os
import sys
import time

import rtmidi

HEADER = bytes([0xF0, 0x00, 0x20, 0x16, 0x01])
DUMP_SIZE = 1316
BLOCK_MESSAGE_SIZE = 137


def block_ok(block, number):
    """A block as it stands in the dump: 01, its number, 128 data bytes, their sum mod 128."""
    return (len(block) == 131 and block[0] == 0x01 and block[1] == number
            and sum(block[2:130]) % 128 == block[130])


class Preamp:
    def __init__(self, memory, state_dir):
        self.memory = bytearray(memory)
        self.state_dir = state_dir
        self.programs = []
        self.refused = 0
        self.taken = []
        self.save()

    def take(self, message):
        message = bytes(message)
        self.taken.append(message.hex())
        if len(message) == 2 and message[0] & 0xF0 == 0xC0:
            self.programs.append(message[1])
        elif message.startswith(HEADER):
            if not self.take_own(message):
                self.refused += 1

    def take_own(self, message):
        """A message addressed to a VQX-1; False when it is refused."""
        if message[-1] != 0xF7:
            return False
        if len(message) == BLOCK_MESSAGE_SIZE:
            block = message[5:136]
            number = block[1]
            # The mapping table travels only inside a whole dump.
            if not 1 <= number <= 8 or not block_ok(block, number):
                return False
            start = 5 + 131 * (number - 1)
            self.memory[start:start + 131] = block
            return True
        if len(message) == DUMP_SIZE:
            blocks = [message[5 + 131 * k:5 + 131 * (k + 1)] for k in range(10)]
            if not all(block_ok(b, k + 1) for k, b in enumerate(blocks)):
                return False
            self.memory = bytearray(message)
            return True
        return False

    def save(self):
        def write(name, data):
            path = os.path.join(self.state_dir, name)
            with open(path + ".tmp", "wb") as f:
                f.write(data)
            os.replace(path + ".tmp", path)

        write("memory.syx", bytes(self.memory))
        write("programs", " ".join(str(p) for p in self.programs).encode())
        write("rejected", str(self.refused).encode())
        write("taken", "\n".join(self.taken).encode())


def main():
    tag, initial, state_dir = sys.argv[1:4]
    preamp = Preamp(open(initial, "rb").read(), state_dir)
    # Nothing of ours runs on JACK's process thread. A callback there took the interpreter's
    # lock and wrote the state files for each message, 4 ms and at times 15 on this kind of
    # machine, against a cycle of 5.3. When two messages came in one cycle (a program change
    # and the next block), the second was read only after the editor's client had cleared its
    # port buffer for the next cycle: it went missing, and the first came twice in its place.
    # Without a callback the input only puts each message into RtMidi's own queue, and this
    # loop takes them out.
    into = rtmidi.MidiIn(rtapi=rtmidi.API_UNIX_JACK, name="PeerRT " + tag, queue_size_limit=4096)
    into.ignore_types(sysex=False, timing=True, active_sense=True)
    into.open_virtual_port("in")
    out = rtmidi.MidiOut(rtapi=rtmidi.API_UNIX_JACK, name="PeerRT %s Out" % tag)
    out.open_virtual_port("out")
    with open(os.path.join(state_dir, "ready"), "w") as f:
        f.write("ready")
    quit_file = os.path.join(state_dir, "quit")
    trigger = os.path.join(state_dir, "send")
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        took = False
        while True:
            event = into.get_message()
            if event is None:
                break
            preamp.take(event[0])
            took = True
        if took:
            preamp.save()
        if os.path.exists(quit_file):
            break
        if os.path.exists(trigger):
            os.remove(trigger)
            out.send_message(list(preamp.memory))
        time.sleep(0.002)
    sys.stdout.flush()
    # python-rtmidi's JACK teardown can crash; the state is already written.
    os._exit(0)


if __name__ == "__main__":
    main()
