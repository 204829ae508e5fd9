#!/usr/bin/python3
"""A real FTP server for the tests and benchmarks, on loopback.

Binds 127.0.0.1 on a port the OS assigns (or --port) and prints that port as the first line of standard
output, so the starter can wait for it instead of sleeping. Runs until it is killed.

Accounts come from the command line: --user NAME:PASSWORD may write (create folders, store,
rename, delete), --readonly NAME:PASSWORD may only list and fetch. Every account lands in
the folder given by --root.

With --tls-cert the server speaks explicit TLS (AUTH TLS) and refuses a login or a data
connection that is not protected. --cut-after drops the connections of the first data
transfer that moved that many bytes, as a broken line would; --transfers records every data
transfer with its byte count, so a test can see what crossed the wire.

Faults of real servers, one switch each: --mlsd-denied refuses MLSD with 550 (as proftpd
does where MLSD is denied), --deny-cwd makes a folder impossible to enter, --size-reply
announces a wrong size, --endless-listing streams a listing that never ends, and
--list-local-times sends LIST times in local time (as pure-ftpd and proftpd do) while MLSD
stays in UTC.

Servers a receiving station must not trust: --rest-ignored answers REST but sends a resumed
file from its first byte, --endless-retr answers SIZE truthfully and then streams a file without
end, and --fail-second-stor refuses the second STOR of the server's life (after the first one
stored its file whole), --refuse-prot-p takes AUTH TLS but refuses to protect the data
connections.
--silent-after-login answers the login and then no command at all, keeping the connection
open: a server that hangs once a client is in.
"""
import argparse
import logging
import os
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import (BufferedIteratorProducer, DTPHandler, FTPHandler,
                                ThrottledDTPHandler)
from pyftpdlib.servers import FTPServer

WRITE_PERMS = "elradfmwMT"
READ_PERMS = "elr"


def account(text):
    name, sep, password = text.partition(":")
    if not sep or not name:
        raise argparse.ArgumentTypeError("expected NAME:PASSWORD")
    return name, password


def endless_listing(mode, machine_readable):
    """The body of a listing that never ends: short entries, or one line without an end."""
    if mode == "line":
        chunk = b"x" * 65536
    elif machine_readable:
        chunk = b"".join(b"type=file;size=1;modify=20240101000000; endless-%04d\r\n" % i
                         for i in range(1000))
    else:
        chunk = b"".join(b"-rw-r--r--   1 ftp ftp 1 Jan 01  2024 endless-%04d\r\n" % i
                         for i in range(1000))
    while True:
        yield chunk


# Where the body "without end" stops after all: 64 times the largest file a test announces.
# A client whose size guard is broken then holds a file far too long and fails its test,
# instead of filling the disk until a timeout.
ENDLESS_RETR_CAP = 64 * 1024 * 1024


def endless_bytes():
    """A file body far longer than any SIZE a test announces (bounded by ENDLESS_RETR_CAP)."""
    chunk = bytes(65536)
    for _ in range(ENDLESS_RETR_CAP // len(chunk)):
        yield chunk


class LocalListTimes(AbstractedFS):
    """LIST in the server's local time; MLSD keeps UTC."""

    def format_list(self, basedir, listing, ignore_err=True):
        lines = AbstractedFS.format_list(self, basedir, listing, ignore_err)
        channel = self.cmd_channel
        # The listing picks its clock when it yields its first line.
        channel.use_gmt_times = False
        try:
            first = next(lines)
        except StopIteration:
            return
        finally:
            channel.use_gmt_times = True
        yield first
        yield from lines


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
    parser.add_argument("--no-resume", action="store_true",
                        help="refuse REST and APPE (a server that cannot continue a file)")
    parser.add_argument("--tls-cert",
                        help="PEM file holding the certificate and its key: explicit TLS, "
                             "required for the login and every data connection")
    parser.add_argument("--cut-after", type=int, default=0,
                        help="drop the control and data connection of the first transfer "
                             "once it moved this many bytes")
    parser.add_argument("--transfers",
                        help="file that receives one line per data transfer: the command, "
                             "the bytes moved and whether it completed")
    parser.add_argument("--mlsd-denied", action="store_true",
                        help="offer MLSD in FEAT but refuse it with 550 (MLSD denied)")
    parser.add_argument("--deny-cwd", action="append", default=[],
                        help="folder (relative to --root, created when missing) that no "
                             "account may enter")
    parser.add_argument("--size-reply", type=int, default=-1,
                        help="answer every SIZE with this number, whatever the file holds")
    parser.add_argument("--endless-listing", choices=["entries", "line"],
                        help="MLSD and LIST stream without end: entries, or one endless line")
    parser.add_argument("--list-local-times", action="store_true",
                        help="LIST times in the server's local time (MLSD stays UTC)")
    parser.add_argument("--rest-ignored", action="store_true",
                        help="answer REST with 350 but send a resumed file from its first "
                             "byte (as many bytes as the rest would have had)")
    parser.add_argument("--endless-retr", action="store_true",
                        help="RETR streams zeros far past whatever SIZE announced (64 MiB, "
                             "then it ends)")
    parser.add_argument("--fail-second-stor", action="store_true",
                        help="refuse the second STOR with 451")
    parser.add_argument("--refuse-prot-p", action="store_true",
                        help="with --tls-cert: take AUTH TLS but refuse PROT P with 536")
    parser.add_argument("--silent-after-login", action="store_true",
                        help="answer USER and PASS, then nothing: every later command of "
                             "the connection goes unanswered")
    parser.add_argument("--port", type=int, default=0,
                        help="port to listen on (default: one the OS assigns)")
    parser.add_argument("--log", help="file for the server's log (default: standard error)")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    for name, password in args.user:
        authorizer.add_user(name, password, args.root, perm=WRITE_PERMS)
    for name, password in args.readonly:
        authorizer.add_user(name, password, args.root, perm=READ_PERMS)
    for folder in args.deny_cwd:
        path = os.path.join(args.root, folder)
        os.makedirs(path, exist_ok=True)
        for name, _ in args.user + args.readonly:
            perms = authorizer.get_perms(name).replace("e", "")
            authorizer.override_perm(name, path, perms, recursive=True)

    removed = set()
    if args.no_mlsd:
        removed |= {"MLSD", "MLST"}
    if args.no_epsv:
        removed |= {"EPSV"}
    if args.no_rename:
        removed |= {"RNFR", "RNTO"}
    if args.no_resume:
        removed |= {"REST", "APPE"}
    transcript = open(args.transcript, "a", encoding="utf-8") if args.transcript else None
    transfers = open(args.transfers, "a", encoding="utf-8") if args.transfers else None

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = args.tls_cert
        base.tls_control_required = True
        base.tls_data_required = True

    stores = {"count": 0}

    class Handler(base):
        proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in removed}

        def ftp_RETR(self, file):
            rest = self._restart_position
            if args.rest_ignored and rest and self.fs.isfile(file):
                # As many bytes as the client waits for, but from the first byte on: the
                # transfer ends as a good one would.
                self._restart_position = 0
                with open(file, "rb") as source:
                    data = source.read(max(0, os.path.getsize(file) - rest))
                self.push_dtp_data(data, isproducer=False, cmd="RETR")
                return file
            if args.endless_retr and self.fs.isfile(file):
                self.push_dtp_data(BufferedIteratorProducer(endless_bytes()), isproducer=True,
                                   cmd="RETR")
                return file
            return super().ftp_RETR(file)

        def ftp_PROT(self, line):
            if args.refuse_prot_p and line.strip().upper() == "P":
                self.respond("536 PROT P not supported.")
                return
            super().ftp_PROT(line)

        def ftp_STOR(self, file, mode="w"):
            if "a" not in mode:
                stores["count"] += 1
                if args.fail_second_stor and stores["count"] == 2:
                    self.respond("451 Requested action aborted: local error in processing.")
                    return None
            return super().ftp_STOR(file, mode)

        def pre_process_command(self, line, cmd, arg):
            if transcript is not None:
                transcript.write(("PASS ****" if cmd == "PASS" else line) + "\n")
                transcript.flush()
            if args.silent_after_login and self.authenticated:
                return
            super().pre_process_command(line, cmd, arg)

        def ftp_MLSD(self, path):
            if args.mlsd_denied:
                self.respond("550 MLSD not allowed here.")
                return None
            if args.endless_listing:
                self.push_dtp_data(
                    BufferedIteratorProducer(endless_listing(args.endless_listing, True)),
                    isproducer=True, cmd="MLSD")
                return path
            return super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            if args.endless_listing:
                self.push_dtp_data(
                    BufferedIteratorProducer(endless_listing(args.endless_listing, False)),
                    isproducer=True, cmd="LIST")
                return path
            return super().ftp_LIST(path)

        def ftp_SIZE(self, path):
            if args.size_reply >= 0 and self.fs.isfile(self.fs.realpath(path)):
                self.respond("213 %d" % args.size_reply)
                return None
            return super().ftp_SIZE(path)

    Handler.authorizer = authorizer
    if args.list_local_times:
        Handler.abstracted_fs = LocalListTimes
    Handler.permit_foreign_addresses = False
    # Failed logins answer at once: the tests try wrong passwords on purpose.
    Handler.auth_failed_timeout = 0
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    if args.tls_cert:
        class TlsData(Handler.dtp_handler):
            # pyftpdlib drops a protected data connection whose client starts the handshake
            # before the transfer command arrives (libcurl does, Python's ftplib does not):
            # keep it readable while the handshake runs.
            def readable(self):
                return self._ssl_accepting or super().readable()
        Handler.dtp_handler = TlsData
    dtp_base = Handler.dtp_handler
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
        dtp_base = Throttled

    if args.cut_after > 0 or transfers is not None:
        cut = {"done": args.cut_after <= 0}

        class Watched(dtp_base):
            def use_sendfile(self):
                # sendfile() moves the whole file in the kernel: no place to cut it.
                return False if not cut["done"] else super().use_sendfile()

            def _maybe_cut(self):
                if not cut["done"] and self.get_transmitted_bytes() >= args.cut_after:
                    cut["done"] = True
                    # Both connections go at once, without a reply: a broken line.
                    self.cmd_channel.close()

            def handle_read_event(self):
                super().handle_read_event()
                self._maybe_cut()

            def send(self, data):
                sent = super().send(data)
                self._maybe_cut()
                return sent

            def close(self):
                if transfers is not None and not self._closed and self.cmd:
                    transfers.write("%s %d %s\n" % (
                        self.cmd, self.get_transmitted_bytes(),
                        "complete" if self.transfer_finished else "cut"))
                    transfers.flush()
                super().close()
        Handler.dtp_handler = Watched

    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    server = FTPServer(("127.0.0.1", args.port), Handler)
    sys.stdout.write("%d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
