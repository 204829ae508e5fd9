#!/usr/bin/python3
"""A real FTP server for the tests and benchmarks, on loopback.

Binds 127.0.0.1 on a port the OS assigns and prints that port as the first line of standard
output, so the starter can wait for it instead of sleeping. Runs until it is killed.

Accounts come from the command line: --user NAME:PASSWORD may write (create folders, store,
rename, delete), --readonly NAME:PASSWORD may only list and fetch. Every account lands in
the folder given by --root.
"""
import argparse
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

WRITE_PERMS = "elradfmwMT"
READ_PERMS = "elr"


def account(text):
    name, sep, password = text.partition(":")
    if not sep or not name:
        raise argparse.ArgumentTypeError("expected NAME:PASSWORD")
    return name, password


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="home folder of every account")
    parser.add_argument("--user", type=account, action="append", default=[],
                        help="NAME:PASSWORD of an account with write rights")
    parser.add_argument("--readonly", type=account, action="append", default=[],
                        help="NAME:PASSWORD of a read-only account")
    parser.add_argument("--no-mlsd", action="store_true",
                        help="offer neither MLSD nor MLST (not in FEAT, refused as commands)")
    parser.add_argument("--no-epsv", action="store_true",
                        help="refuse EPSV so that clients must use PASV")
    parser.add_argument("--no-rename", action="store_true",
                        help="refuse RNFR/RNTO (a server that does not rename)")
    parser.add_argument("--transcript",
                        help="file that receives every command as the client sent it "
                             "(the password masked)")
    parser.add_argument("--masquerade", help="address announced in PASV replies")
    parser.add_argument("--rate", type=int, default=0,
                        help="limit each data transfer to this many bytes per second")
    parser.add_argument("--log", help="file for the server's log (default: standard error)")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    for name, password in args.user:
        authorizer.add_user(name, password, args.root, perm=WRITE_PERMS)
    for name, password in args.readonly:
        authorizer.add_user(name, password, args.root, perm=READ_PERMS)

    removed = set()
    if args.no_mlsd:
        removed |= {"MLSD", "MLST"}
    if args.no_epsv:
        removed |= {"EPSV"}
    if args.no_rename:
        removed |= {"RNFR", "RNTO"}
    transcript = open(args.transcript, "a", encoding="utf-8") if args.transcript else None

    class Handler(FTPHandler):
        proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in removed}

        def pre_process_command(self, line, cmd, arg):
            if transcript is not None:
                transcript.write(("PASS ****" if cmd == "PASS" else line) + "\n")
                transcript.flush()
            super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    # Failed logins answer at once: the tests try wrong passwords on purpose.
    Handler.auth_failed_timeout = 0
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    if args.rate > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.rate
            write_limit = args.rate

            def __init__(self, sock, cmd_channel):
                # A small receive buffer, so that the client feels the limit instead of
                # the kernel taking in megabytes on the server's behalf.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                super().__init__(sock, cmd_channel)
        Handler.dtp_handler = Throttled

    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    server = FTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("%d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
