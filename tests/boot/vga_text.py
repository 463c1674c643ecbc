#!/usr/bin/env python3
"""The VGA text screen of a running QEMU, as the person sees it.

    vga_text.py MONITOR_SOCKET DUMP_FILE

Asks QEMU's monitor (a unix socket) to save the 80x25 text screen at
0xb8000 (character and attribute bytes) into DUMP_FILE, then prints its 25
rows, code page 437, trailing blanks dropped.
"""
import os
import socket
import sys
import time

COLUMNS, ROWS = 80, 25
TEXT_SCREEN = 0xB8000


def main():
    monitor, dump = sys.argv[1], sys.argv[2]
    if os.path.exists(dump):
        os.remove(dump)
    with socket.socket(socket.AF_UNIX) as conn:
        conn.connect(monitor)
        # A quoted name: unquoted, a '/' in it is read as a division.
        conn.sendall(f'pmemsave {TEXT_SCREEN:#x} {COLUMNS * ROWS * 2} "{dump}"\n'.encode())
        deadline = time.time() + 10
        while time.time() < deadline:
            if os.path.exists(dump) and os.path.getsize(dump) == COLUMNS * ROWS * 2:
                break
            time.sleep(0.1)
    text = open(dump, "rb").read()[0::2].decode("cp437")
    for row in range(ROWS):
        print(text[row * COLUMNS:(row + 1) * COLUMNS].rstrip())


if __name__ == "__main__":
    main()
