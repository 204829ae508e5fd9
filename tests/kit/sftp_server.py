#!/usr/bin/python3
"""An SFTP server for one test: asyncssh on 127.0.0.1, a port the OS assigns (printed on the
first line of stdout once it listens), one account with a password and optionally a public
key, its own host key, and a folder that the account sees as its whole file system.

--cut-after N drops the connection of the first upload or download once it moved N bytes, as
a line that breaks mid-transfer does. --rate B slows every read and write to B bytes a second.
--grow-on-read N appends N bytes to a file at its first read, as a file still being written
does: it then holds more than its size told when it was opened.
Log lines go to --log: logins, refusals and transfers, never a password."""

import argparse
import asyncio
import os
import sys
import warnings

warnings.simplefilter("ignore")
import asyncssh  # noqa: E402

state = {"moved": 0, "cut": False}


def log(args, line):
    if args.log:
        with open(args.log, "a", encoding="utf-8") as out:
            out.write(line + "\n")


def make_server_class(args):
    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            log(args, "auth-begin %s" % username)
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            ok = username == args.user and password == args.password
            log(args, "password %s %s" % (username, "accepted" if ok else "refused"))
            return ok

        def public_key_auth_supported(self):
            return bool(args.authorized_key)

        def validate_public_key(self, username, key):
            if username != args.user or not args.authorized_key:
                return False
            allowed = asyncssh.read_public_key(args.authorized_key)
            ok = key.public_data == allowed.public_data
            log(args, "publickey %s %s" % (username, "accepted" if ok else "refused"))
            return ok

    return Server


def make_sftp_class(args):
    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=args.root)
            self._chan = chan

        def _count(self, size, what):
            # Requests already on their way when the line broke are not carried out: a cut
            # line delivers nothing more.
            if getattr(self, "_dead", False):
                raise asyncssh.SFTPConnectionLost("cut")
            if args.rate:
                # A blocking pause keeps the server at the given pace; this server serves
                # one test, so stalling its loop is what a slow line does.
                import time
                time.sleep(size / args.rate)
            if args.cut_after and not state["cut"]:
                state["moved"] += size
                if state["moved"] >= args.cut_after:
                    state["cut"] = True
                    self._dead = True
                    log(args, "cut %s after %d" % (what, state["moved"]))
                    self._chan.get_connection().abort()
                    raise asyncssh.SFTPConnectionLost("cut")

        def write(self, file_obj, offset, data):
            self._count(len(data), "upload")
            return super().write(file_obj, offset, data)

        def read(self, file_obj, offset, size):
            if args.grow_on_read and not getattr(file_obj, "_grown", False):
                file_obj._grown = True
                with open(file_obj.name, "ab") as more:
                    more.write(b"+" * args.grow_on_read)
                log(args, "grew by %d" % args.grow_on_read)
            data = super().read(file_obj, offset, size)
            self._count(len(data), "download")
            return data

        def rename(self, oldpath, newpath):
            log(args, "rename %s %s" % (oldpath.decode(), newpath.decode()))
            return super().rename(oldpath, newpath)

    return Sftp


def refuse_sha1_rsa_signatures(args):
    """Refuses user-key signatures made with ssh-rsa (SHA-1), as OpenSSH 8.8 and later do by
    default ("not in PubkeyAcceptedAlgorithms"); rsa-sha2-256/512 and other keys still pass."""
    connection = asyncssh.connection.SSHServerConnection
    validate = connection.validate_public_key

    def checked(self, username, key_data, msg, signature):
        if signature and signature[4:4 + int.from_bytes(signature[:4], "big")] == b"ssh-rsa":
            log(args, "signature algorithm ssh-rsa refused for %s" % username)
            return False
        return validate(self, username, key_data, msg, signature)

    connection.validate_public_key = checked


async def main(args):
    os.makedirs(args.root, exist_ok=True)
    if args.refuse_ssh_rsa:
        refuse_sha1_rsa_signatures(args)
    server = await asyncssh.listen(
        "127.0.0.1", args.port, server_host_keys=[args.host_key],
        server_factory=make_server_class(args), sftp_factory=make_sftp_class(args),
        allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    await asyncio.Event().wait()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host-key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--authorized-key", default="")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cut-after", type=int, default=0)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--grow-on-read", type=int, default=0)
    parser.add_argument("--log", default="")
    parser.add_argument("--refuse-ssh-rsa", action="store_true")
    arguments = parser.parse_args()
    try:
        asyncio.run(main(arguments))
    except KeyboardInterrupt:
        pass
