#!/usr/bin/env python3
"""Serves DCMTK's storescp on 127.0.0.1 the way inetd would: storescp itself cannot be told
which address to listen on, so this listens on loopback only and hands each connection to a
new `storescp --inetd`. Prints the port, then runs until it is ended.

usage: storescp_inetd.py LOGFILE STORESCP-ARGUMENT...
"""
import signal
import socket
import subprocess
import sys


def main():
    log = open(sys.argv[1], "ab", buffering=0)
    arguments = sys.argv[2:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    children = []

    def stop(*_):
        for child in children:
            if child.poll() is None:
                child.terminate()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        children.append(subprocess.Popen(["storescp", "--inetd"] + arguments, stdin=connection,
                                         stdout=connection, stderr=log, close_fds=True))
        connection.close()
        children[:] = [c for c in children if c.poll() is None]


if __name__ == "__main__":
    main()
