#!/usr/bin/python3
"""The Quillbox demo: two stations, an FTP server and two viewers, all on this machine.

The world lives in a folder of its own (default: build/demo in the source tree):

  studies/            the made-up studies (3 patients, 2 studies each, 20 images)
  alice/, bob/        the program folders of the sending and the receiving station
  alice-user/, ...    their per-user stores (XDG_CONFIG_HOME of the station's programs)
  viewer-alice/       alice's viewer: the studies, catalogued for the window's tree
  viewer-bob/         bob's viewer: its receiver files what bob's station hands over
  ftp/                the server's folder (ftp/root/upload) and its accounts
  run/                process ids and ports of what runs now

Made once and kept: a second start reuses it. Only the FTP server's port and the viewer's
port are chosen anew when their programs are not running. The demo accounts' passwords
are random, made with the world, stored in ftp/accounts (owner-only) and scrambled in
the stations' Quillbox.ini; they are never printed and never stand on a command line.

With a display the sending station's window opens (--receiver: the receiving one's).
Without one, or with --headless, the round trip runs with quillbox-cli and the exit
status is 0 only when every image sent reached the viewer. Whatever this run started,
or the stations started meanwhile, is stopped when it ends (Ctrl-C included), unless
another demo run on the same world still uses it.
"""
import argparse
import contextlib
import fcntl
import os
import re
import secrets
import signal
import socket
import string
import subprocess
import sys
import threading
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
MARKER = "quillbox-demo-world"
UPLOAD_DIR = "upload"
PASSWORD_NOT_STORABLE = 3


class DemoError(Exception):
    """A step failed; the text says which and why."""


def say(text=""):
    # A closed terminal (SIGHUP) must not stop the clean-up that prints its steps.
    with contextlib.suppress(OSError):
        print(text, flush=True)


class Station:
    def __init__(self, world, name, peer):
        self.name = name
        self.user_id = name + "@example.org"
        self.peer_id = peer + "@example.org"
        self.home = world / name
        self.user_store = world / (name + "-user")
        self.viewer = world / ("viewer-" + name)
        self.aet = name.upper() + "_VIEWER"

    def environment(self):
        env = dict(os.environ)
        env["QUILLBOX_HOME"] = str(self.home)
        env["XDG_CONFIG_HOME"] = str(self.user_store)
        return env


class Programs:
    def __init__(self, build):
        self.cli = build / "src/cli/quillbox-cli"
        self.window = build / "src/ui/quillbox"
        self.standin = build / "tools/quillbox-viewer-standin"
        self.world_tool = build / "tools/demo/quillbox-demo-world"
        self.ftp_server = HERE / "demo_ftp_server.py"

    def check(self, window):
        needed = [self.cli, self.standin, self.world_tool] + ([self.window] if window else [])
        missing = [str(p) for p in needed if not os.access(p, os.X_OK)]
        if missing:
            raise DemoError("not built: " + ", ".join(missing))


def run_tool(args, stdin_text=None, check=True):
    result = subprocess.run([str(a) for a in args], input=stdin_text, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise DemoError("%s failed (%d): %s" % (Path(str(args[0])).name, result.returncode,
                                                result.stderr.strip()))
    return result


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def process_alive(pid, needle):
    """True when `pid` runs and its command line holds `needle` (so a reused id is not ours)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        with open("/proc/%d/stat" % pid, "rb") as f:
            state = f.read().rsplit(b")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != b"Z" and needle in cmdline


def read_pid(path):
    try:
        return int(path.read_text().strip())
    except (OSError, ValueError):
        return None


def stop_process(pid, needle, label):
    """Ends `pid` (only if it is still the process `needle` names): TERM, then KILL."""
    if pid is None or not process_alive(pid, needle):
        return
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while process_alive(pid, needle) and time.monotonic() < deadline:
        with contextlib.suppress(ChildProcessError):
            os.waitpid(pid, os.WNOHANG)
        time.sleep(0.05)
    if process_alive(pid, needle):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    with contextlib.suppress(ChildProcessError):
        os.waitpid(pid, 0)
    say("stopped %s (process %d)" % (label, pid))


def wait_for_line(path, offset, pattern, child, what, seconds=30):
    """Waits until `path` holds a line matching `pattern` after `offset` while the process
    `child` (a Popen) runs; returns the match."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with contextlib.suppress(OSError):
            with open(path, "rb") as f:
                f.seek(offset)
                found = re.search(pattern, f.read().decode("utf-8", "replace"), re.MULTILINE)
                if found:
                    return found
        if child.poll() is not None:
            break
        time.sleep(0.05)
    raise DemoError("%s did not start; see %s" % (what, path))


class World:
    def __init__(self, root, programs):
        self.root = root
        self.programs = programs
        self.studies = root / "studies"
        self.ftp_root = root / "ftp" / "root"
        self.accounts = root / "ftp" / "accounts"
        self.run = root / "run"
        self.alice = Station(root, "alice", "bob")
        self.bob = Station(root, "bob", "alice")
        self.stations = [self.alice, self.bob]

    # --- making the world -------------------------------------------------------------

    def complete(self):
        return (self.root / MARKER).is_file() and (self.run / "made").is_file()

    def make(self):
        if self.root.exists() and any(self.root.iterdir()):
            if not (self.root / MARKER).is_file():
                raise DemoError("%s is not empty and not a demo world; choose another "
                                "folder with --world" % self.root)
            say("the demo world in %s was left half made: making it again" % self.root)
            self.remove_contents()
        say("making the demo world (once): studies, two stations, an FTP server's folder, "
            "two viewers")
        self.root.mkdir(parents=True, exist_ok=True)
        (self.root / MARKER).write_text(
            "A Quillbox demo world, made by scripts/run. Remove this folder to start anew.\n")
        self.run.mkdir(exist_ok=True)

        count = run_tool([self.programs.world_tool, "studies", self.studies]).stdout.strip()
        images = sorted(self.studies.rglob("*.dcm"))
        say("  %s images of 3 made-up patients in %s" % (count, self.studies))

        for station in self.stations:
            run_tool([self.programs.standin, "create", station.viewer, "--port", free_port(),
                      "--aet", station.aet])
        run_tool([self.programs.standin, "fill", self.alice.viewer] + images)
        say("  viewer folders %s (the studies) and %s (receives)"
            % (self.alice.viewer, self.bob.viewer))

        (self.ftp_root / UPLOAD_DIR).mkdir(parents=True, exist_ok=True)
        accounts = []
        for station in self.stations:
            password = self.store_new_password(station)
            accounts.append("%s:%s\n" % (station.user_id, password))
            (station.home / "AddressBook.dat").write_bytes(
                (station.peer_id + "\r\n").encode("ascii"))
            station.user_store.mkdir(exist_ok=True)
        fd = os.open(self.accounts, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.writelines(accounts)
        say("  stations %s (%s) and %s (%s); FTP accounts with new random passwords"
            % (self.alice.home, self.alice.user_id, self.bob.home, self.bob.user_id))
        (self.run / "made").write_text("")

    def store_new_password(self, station):
        alphabet = string.ascii_letters + string.digits
        for _ in range(50):
            password = "".join(secrets.choice(alphabet) for _ in range(16))
            result = run_tool(
                [self.programs.world_tool, "station", station.home,
                 "--user-id", station.user_id, "--ftp-address", "127.0.0.1",
                 "--upload-dir", UPLOAD_DIR, "--viewer", station.viewer,
                 "--subject", "Images from the Quillbox demo", "--demo-choices",
                 "--password-stdin"],
                stdin_text=password + "\n", check=False)
            if result.returncode == 0:
                return password
            if result.returncode != PASSWORD_NOT_STORABLE:
                raise DemoError("the settings of %s could not be written: %s"
                                % (station.name, result.stderr.strip()))
        raise DemoError("no storable password found for %s" % station.name)

    def remove_contents(self):
        # Only what a demo world holds; the marker was checked by the caller.
        for entry in self.root.iterdir():
            if entry.is_dir() and not entry.is_symlink():
                subprocess.run(["rm", "-rf", "--one-file-system", str(entry)], check=True)
            else:
                entry.unlink()

    # --- the servers ------------------------------------------------------------------

    @contextlib.contextmanager
    def locked(self):
        """One demo run at a time makes the world or starts and stops its servers."""
        # The folder itself is the lock: making the world anew removes everything inside.
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            yield
        finally:
            os.close(fd)

    def ftp_needle(self):
        return "demo_ftp_server.py --root %s" % self.ftp_root

    def viewer_needle(self, station):
        return "quillbox-viewer-standin serve %s" % station.viewer

    def start_ftp(self):
        pid = read_pid(self.run / "ftp.pid")
        if pid is not None and process_alive(pid, self.ftp_needle()):
            port = int((self.run / "ftp.port").read_text())
            say("FTP server: 127.0.0.1:%d (already running, process %d)" % (port, pid))
            return port
        out = self.run / "ftp.out"
        with open(out, "w") as stdout:
            server = subprocess.Popen(
                ["/usr/bin/python3", str(self.programs.ftp_server), "--root",
                 str(self.ftp_root), "--accounts", str(self.accounts), "--log",
                 str(self.root / "ftp" / "server.log")],
                stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.STDOUT,
                start_new_session=True)
        (self.run / "ftp.pid").write_text("%d\n" % server.pid)
        port = int(wait_for_line(out, 0, r"^(\d+)$", server, "the FTP server").group(1))
        (self.run / "ftp.port").write_text("%d\n" % port)
        for station in self.stations:
            run_tool([self.programs.world_tool, "station", station.home, "--ftp-port", port,
                      "--download-address", "ftp://127.0.0.1:%d/%s/" % (port, UPLOAD_DIR)])
        say("FTP server: 127.0.0.1:%d, folder %s, accounts %s and %s (process %d)"
            % (port, self.ftp_root / UPLOAD_DIR, self.alice.user_id, self.bob.user_id,
               server.pid))
        return port

    def start_viewer(self, station):
        """Starts the viewer's receiver as the station would, through its Viewer.exe."""
        needle = self.viewer_needle(station)
        pid = read_pid(station.viewer / "viewer.pid")
        if pid is not None and process_alive(pid, needle):
            say("viewer stand-in of %s: already running (process %d)" % (station.name, pid))
            return
        with contextlib.suppress(FileNotFoundError):
            (station.viewer / "viewer.pid").unlink()
        # A new port each time it starts: the last one may have been taken meanwhile.
        # Making the folder again keeps its catalogue and images.
        port = free_port()
        run_tool([self.programs.standin, "create", station.viewer, "--port", port, "--aet",
                  station.aet])
        log = station.viewer / "viewer.log"
        offset = log.stat().st_size if log.exists() else 0
        viewer = subprocess.Popen(["/bin/sh", str(station.viewer / "Viewer.exe")],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for_line(log, offset, r"listening on port", viewer, "the viewer stand-in")
        say("viewer stand-in of %s: 127.0.0.1:%d, AE title %s, folder %s (process %d)"
            % (station.name, port, station.aet, station.viewer, viewer.pid))

    def join(self):
        """Registers this run as a user of the world's servers."""
        users = self.run / "users"
        users.mkdir(exist_ok=True)
        (users / str(os.getpid())).write_text("")

    def leave(self):
        """Unregisters this run; the last run out stops every server of the world."""
        users = self.run / "users"
        with contextlib.suppress(FileNotFoundError):
            (users / str(os.getpid())).unlink()
        others = [u for u in users.iterdir()
                  if u.name.isdigit() and process_alive(int(u.name), "quillbox_demo.py")]
        if others:
            say("the servers keep running for the other demo run(s): process %s"
                % ", ".join(u.name for u in others))
            return
        for stale in users.iterdir():
            stale.unlink()
        stop_process(read_pid(self.run / "ftp.pid"), self.ftp_needle(), "the FTP server")
        for station in self.stations:
            stop_process(read_pid(station.viewer / "viewer.pid"), self.viewer_needle(station),
                         "the viewer stand-in of " + station.name)


# --- the round trip without a window ----------------------------------------------------


class RunOfLines:
    """Shows output lines indented. Lines alike but for their names and numbers (one per
    image) are shown twice; the rest of such a stretch is counted in one line."""

    def __init__(self):
        self.shown = {}
        self.hidden = 0

    @staticmethod
    def key_of(line):
        if not line.strip():
            return None
        return re.sub(r"\S*\d\S*", "#", line.strip())

    def add(self, line):
        key = self.key_of(line)
        if key is not None and self.shown.get(key, 0) >= 2:
            self.hidden += 1
            return
        if self.hidden:
            self.flush()
        if key is not None:
            self.shown[key] = self.shown.get(key, 0) + 1
        say("      | " + line)

    def flush(self):
        if self.hidden:
            say("      | ... and %d more such line(s)" % self.hidden)
        self.shown, self.hidden = {}, 0


def run_cli(station, programs, args, step, shown=None):
    """Runs quillbox-cli for `station` and shows what it says, indented: its results
    (standard output) in full, its messages (standard error) with long runs of alike lines
    shortened. Returns the result lines.

    `shown` stands in for the arguments in the echoed command line (a long list of files)."""
    command = [str(programs.cli), "--home", str(station.home)] + args
    say("      $ quillbox-cli --home %s %s" % (station.home, shown or " ".join(args)))
    process = subprocess.Popen(command, env=station.environment(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    results = []

    def show_results():
        for line in process.stdout:
            results.append(line.rstrip("\n"))
            say("      | " + results[-1])

    reader = threading.Thread(target=show_results)
    reader.start()
    messages = RunOfLines()
    for line in process.stderr:
        messages.add(line.rstrip("\n"))
    messages.flush()
    reader.join()
    status = process.wait()
    if status != 0:
        raise DemoError("step %s: quillbox-cli %s exited with %d" % (step, args[0], status))
    return results


def round_trip(world):
    alice, bob, programs = world.alice, world.bob, world.programs
    images = sorted(str(p) for p in (alice.viewer / "Images").glob("*.dcm"))
    if not images:
        raise DemoError("alice's viewer holds no images")

    say("[1/4] %s sends %d images to %s, picked from the address book"
        % (alice.user_id, len(images), bob.user_id))
    output = run_cli(alice, programs, ["send", "--to", bob.user_id] + images, "1/4",
                     shown="send --to %s %s/*.dcm" % (bob.user_id, alice.viewer / "Images"))
    names = re.findall(r"\b([0-9a-f]{32}\.zip)\b", "\n".join(output))
    if not names:
        raise DemoError("step 1/4: the download message names no package")
    package = names[-1]

    say("[2/4] %s lists his folder on the server" % bob.user_id)
    sender_folder = alice.user_id.replace("@", "_AT_").replace(".", "_")
    listed = run_cli(bob, programs, ["list"], "2/4")
    if not any(line.split("\t")[0].rstrip("/") == sender_folder for line in listed):
        raise DemoError("step 2/4: no folder %s in bob's listing" % sender_folder)
    listed = run_cli(bob, programs, ["list", sender_folder], "2/4")
    if not any(line.split("\t")[0] == package for line in listed):
        raise DemoError("step 2/4: %s is not in %s" % (package, sender_folder))

    say("[3/4] %s fetches %s, unpacks it and hands the images to his viewer"
        % (bob.user_id, package))
    run_cli(bob, programs, ["get", sender_folder + "/" + package], "3/4")

    say("[4/4] the viewer stand-in's folder: the package's images, filed by their UIDs")
    # Each image travels as "<its new SOP Instance UID>.dcm" and the viewer files it under
    # that UID, so the package's own entries say what must have arrived, whatever else
    # (another demo run, say) the viewer got meanwhile.
    with zipfile.ZipFile(bob.home / "Downloads" / sender_folder / package) as fetched:
        entries = [Path(n).name for n in fetched.namelist() if n.endswith(".dcm")]
    received = bob.viewer / "Images"
    arrived = [name for name in entries if (received / name).is_file()]
    say("      %d of the package's %d images are in %s" % (len(arrived), len(entries), received))
    if len(entries) != len(images):
        say("      the package holds %d images, not the %d sent" % (len(entries), len(images)))
    return len(arrived), len(images)


def round_trip_line(arrived, sent):
    word = "complete" if arrived == sent else "incomplete"
    return "round trip %s: %d of %d images reached the viewer" % (word, arrived, sent)


# --- the windows --------------------------------------------------------------------------


def open_window(world, station):
    if station is world.alice:
        say("opening the sending station's window (%s):" % station.user_id)
        say("  check patients, studies or images in the tree and press the send button at the")
        say("  top right; pick %s in the address book. The download message tells where"
            % station.peer_id)
        say("  the package lies. \"scripts/run --receiver\" (in another terminal) opens %s's"
            % station.peer_id.split("@")[0])
        say("  station, which fetches it and hands the images to its viewer.")
    else:
        say("opening the receiving station's window (%s):" % station.user_id)
        say("  on DOWNLOADS, refresh, open %s's folder, check the package and download it;"
            % station.peer_id.split("@")[0])
        say("  the images go to the viewer stand-in in %s." % station.viewer)
    say("closing the window ends the demo.")
    window = subprocess.Popen([str(world.programs.window)], env=station.environment(),
                              stdin=subprocess.DEVNULL)
    try:
        status = window.wait()
    finally:
        if window.poll() is None:
            stop_process(window.pid, "quillbox", "the window")
    if status != 0:
        raise DemoError("the window ended with status %d; where the display cannot be used, "
                        "\"scripts/run --headless\" runs the round trip without a window"
                        % status)


def main():
    parser = argparse.ArgumentParser(
        prog="scripts/run",
        description="Starts the Quillbox demo: a sending and a receiving station, a local FTP "
                    "server and two stand-in viewers, made once in a world folder and reused.")
    parser.add_argument("--receiver", action="store_true",
                        help="open the receiving station's window instead of the sender's")
    parser.add_argument("--headless", action="store_true",
                        help="run the round trip with quillbox-cli even when there is a display")
    parser.add_argument("--world", type=Path, default=SOURCE / "build" / "demo", metavar="DIR",
                        help="the demo world's folder (default: build/demo in the source tree)")
    parser.add_argument("--build", type=Path, default=SOURCE / "build" / "release", metavar="DIR",
                        help="the build folder holding the programs (default: build/release)")
    args = parser.parse_args()

    # Ending by signal still runs the clean-up below.
    def ended(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, ended)
    signal.signal(signal.SIGHUP, ended)

    display = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
    headless = args.headless or not display
    programs = Programs(args.build.resolve())
    world = World(args.world.resolve(), programs)
    joined = False
    reached = None  # (arrived, sent) of a headless round trip
    status = 1
    try:
        if headless and not args.headless:
            say("no display (DISPLAY is not set): the round trip runs headless with "
                "quillbox-cli")
        programs.check(window=not headless)
        world.root.mkdir(parents=True, exist_ok=True)
        say("demo world: %s" % world.root)
        with world.locked():
            if not world.complete():
                world.make()
            world.join()
            joined = True
            world.start_ftp()
            world.start_viewer(world.bob)
        if headless:
            reached = round_trip(world)
            status = 0 if reached[0] == reached[1] else 1
        else:
            open_window(world, world.bob if args.receiver else world.alice)
            status = 0
    except DemoError as error:
        say("demo: %s" % error)
    except KeyboardInterrupt:
        say("\ninterrupted")
        status = 130
    finally:
        if joined:
            # A second Ctrl-C must not cut the clean-up short.
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            with world.locked():
                world.leave()
    # Last, so that a script can take the outcome from the last line.
    if reached is not None:
        say(round_trip_line(*reached))
    return status


if __name__ == "__main__":
    sys.exit(main())
