#!/usr/bin/env python3
"""A small BBS client of the kind callers use, for the end-to-end tests: it
wants code page 437 and shows it on the terminal it runs in (UTF-8), as
SyncTERM and its kind do.

    cp437_client.py HOST PORT [TYPE]

Telnet: it takes echo and suppress-go-ahead, agrees to binary both ways and
gives TYPE as its terminal type when asked (without a TYPE it refuses to say,
so the board has to probe it). The board's bytes are shown as CP437, escape
sequences as they are; the terminal's keys go out as a BBS client sends them
(Home ESC [ H, End ESC [ K, Delete DEL, Backspace BS), typed characters as
their CP437 bytes, and whatever the terminal answers (a cursor position) as
it is. Ends when the board hangs up."""

import codecs
import os
import select
import socket
import sys
import termios
import tty

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE = 0, 1, 3, 24

# The terminal's keys (xterm's, as tmux sends them) and what a BBS client
# sends for them.
KEYS = {
    b"\x1b[1~": b"\x1b[H", b"\x1b[H": b"\x1b[H", b"\x1bOH": b"\x1b[H",
    b"\x1b[4~": b"\x1b[K", b"\x1b[F": b"\x1b[K", b"\x1bOF": b"\x1b[K",
    b"\x1b[2~": b"\x1b[@", b"\x1b[3~": b"\x7f", b"\x1b[5~": b"\x1b[V", b"\x1b[6~": b"\x1b[U",
    b"\x7f": b"\x08",
}


class Telnet:
    def __init__(self, sock, terminal_type):
        self.sock = sock
        self.type = terminal_type
        self.state = None
        self.command = 0
        self.sub = bytearray()

    def send(self, data):
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def answer(self, command, option):
        if command == DO:
            yes = option in (SGA, BINARY) or (option == TTYPE and self.type)
            self.sock.sendall(bytes([IAC, WILL if yes else WONT, option]))
        elif command == WILL:
            yes = option in (ECHO, SGA, BINARY)
            self.sock.sendall(bytes([IAC, DO if yes else DONT, option]))

    def subnegotiation(self):
        if self.sub[:2] == bytes([TTYPE, 1]) and self.type:
            self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + self.type.encode() + bytes([IAC, SE]))

    def receive(self, data):
        out = bytearray()
        for b in data:
            if self.state is None:
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(b)
                    self.state = None
                elif b in (DO, DONT, WILL, WONT):
                    self.command = b
                    self.state = "option"
                elif b == SB:
                    self.sub = bytearray()
                    self.state = "sb"
                else:
                    self.state = None
            elif self.state == "option":
                self.answer(self.command, b)
                self.state = None
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb-iac"
                else:
                    self.sub.append(b)
            elif self.state == "sb-iac":
                if b == SE:
                    self.subnegotiation()
                    self.state = None
                else:
                    self.sub.append(b)
                    self.state = "sb"
        return bytes(out)


def keys_to_board(data):
    out = bytearray()
    i = 0
    while i < len(data):
        for sequence, sent in KEYS.items():
            if data.startswith(sequence, i):
                out += sent
                i += len(sequence)
                break
        else:
            if data[i] == 0x1B:
                # Another sequence, or a cursor position: as it is.
                end = i + 1
                if end < len(data) and data[end] in b"[O":
                    end += 1
                    while end < len(data) and not 0x40 <= data[end] <= 0x7E:
                        end += 1
                    end += 1
                out += data[i:end]
                i = end
                continue
            # One character of UTF-8 text, as its CP437 byte (or nothing).
            length = 1
            while i + length < len(data) and 0x80 <= data[i + length] < 0xC0:
                length += 1
            out += data[i:i + length].decode("utf-8", "ignore").encode("cp437", "ignore")
            i += length
    return bytes(out)


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    terminal_type = sys.argv[3] if len(sys.argv) > 3 else ""
    sock = socket.create_connection((host, port))
    telnet = Telnet(sock, terminal_type)
    screen = codecs.getincrementaldecoder("cp437")()
    stdin = sys.stdin.fileno()
    saved = termios.tcgetattr(stdin)
    tty.setraw(stdin)
    try:
        while True:
            ready, _, _ = select.select([sock, stdin], [], [])
            if sock in ready:
                data = sock.recv(65536)
                if not data:
                    break
                text = screen.decode(telnet.receive(data))
                os.write(sys.stdout.fileno(), text.encode("utf-8"))
            if stdin in ready:
                keys = os.read(stdin, 65536)
                if not keys:
                    break
                telnet.send(keys_to_board(keys))
    finally:
        termios.tcsetattr(stdin, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    main()
