#!/usr/bin/python3
"""The demo world's FTP server: pyftpdlib on 127.0.0.1, on a port the OS assigns.

Prints the port as the first line of standard output, then serves until it is ended.
The accounts come from a file (one NAME:PASSWORD a line) rather than the command line,
where every user of the machine could read them. Every account may write and lands in
--root.
"""
import argparse
import logging
import os
import stat
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def read_accounts(path):
    mode = os.stat(path).st_mode
    if mode & (stat.S_IRWXG | stat.S_IRWXO):
        sys.exit("demo_ftp_server: %s must be readable by its owner only" % path)
    accounts = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, sep, password = line.rstrip("\n").partition(":")
            if sep and name:
                accounts.append((name, password))
    if not accounts:
        sys.exit("demo_ftp_server: no account in %s" % path)
    return accounts


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the folder every account lands in")
    parser.add_argument("--accounts", required=True, help="file of NAME:PASSWORD lines")
    parser.add_argument("--log", help="file for the server's log (default: standard error)")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    for name, password in read_accounts(args.accounts):
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    Handler.banner = "Quillbox demo FTP server"
    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    server = FTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("%d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
