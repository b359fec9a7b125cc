#!/usr/bin/env python3
"""Asks an X11 window to close as a window manager's close box does: a WM_DELETE_WINDOW client
message, sent through the X protocol itself, since the tests' machines have no window manager
and xdotool has no such command. Prints the CLOCK_MONOTONIC time in nanoseconds at which the
message left for the server, the time base of the benchmark's traces.

Usage: xclose.py WINDOW-ID   (DISPLAY names a local server that needs no authorisation)
"""

import os
import socket
import struct
import sys
import time


def receive(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            sys.exit("xclose.py: the X server closed the connection")
        data += chunk
    return data


def reply(connection):
    """The next reply; an error ends the script."""
    head = receive(connection, 32)
    if head[0] == 0:
        sys.exit(f"xclose.py: X error {head[1]}")
    extra = struct.unpack_from("<I", head, 4)[0] * 4 if head[0] == 1 else 0
    return head + receive(connection, extra)


def intern(connection, name):
    data = name.encode()
    padded = data + b"\0" * (-len(data) % 4)
    connection.sendall(struct.pack("<BBHH2x", 16, 0, 2 + len(padded) // 4, len(data)) + padded)
    return struct.unpack_from("<I", reply(connection), 8)[0]


def main(window):
    display = os.environ["DISPLAY"].split(":")[1].split(".")[0]
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(f"/tmp/.X11-unix/X{display}")
    connection.sendall(struct.pack("<BxHHHH2x", ord("l"), 11, 0, 0, 0))
    head = receive(connection, 8)
    receive(connection, struct.unpack_from("<H", head, 6)[0] * 4)
    if head[0] != 1:
        sys.exit("xclose.py: the X server refused the connection")

    protocols = intern(connection, "WM_PROTOCOLS")
    delete = intern(connection, "WM_DELETE_WINDOW")
    event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
    sent = time.monotonic_ns()
    connection.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
    # A round trip, so that the event has been delivered when the script ends.
    connection.sendall(struct.pack("<BxH", 43, 1))
    reply(connection)
    print(sent)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(int(sys.argv[1], 0))
