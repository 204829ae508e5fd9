#!/usr/bin/python3
"""The demo's headless round trip, as a newcomer without a display gets it.

Runs scripts/run's demo twice on a fresh world in a temporary folder: the first run makes
the world, the second reuses it. Each must report every image at the viewer, print no
account password, and leave no process of the world running.

usage: test_demo_round_trip.py BUILD_DIR
"""
import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
DEMO = SOURCE / "tools" / "demo" / "quillbox_demo.py"
PATIENT_NAMES = [b"Demo^Alma", b"Sample^Bruno", b"Example^Clara"]

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAILED: " + text, flush=True)
    return condition


def processes_of(world):
    """Ids of running processes whose command line names the world's folder."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes()
            state = (entry / "stat").read_bytes().rsplit(b")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if state != b"Z" and str(world).encode() in cmdline:
            found.append(int(entry.name))
    return found


def run_demo(build, world):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run(["/usr/bin/python3", str(DEMO), "--build", str(build), "--world",
                             str(world)], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    output = result.stdout.decode("utf-8", "replace")
    print(output, flush=True)
    return result.returncode, output


def studies_digest(world):
    digest = hashlib.sha256()
    for path in sorted((world / "studies").rglob("*.dcm")):
        digest.update(str(path).encode())
        digest.update(path.read_bytes())
    return digest.hexdigest()


def check_run(label, status, output, world, received):
    lines = output.strip().splitlines()
    check(status == 0, "%s: exit status %d" % (label, status))
    check("demo world: %s" % world in lines, "%s: no line naming the demo world" % label)
    check(any(line.startswith("no display") for line in lines),
          "%s: does not say that there is no display" % label)
    check(any(line.startswith("stopped the FTP server") for line in lines),
          "%s: the FTP server was not stopped" % label)
    check(lines and lines[-1] == "round trip complete: 20 of 20 images reached the viewer",
          "%s: the last line does not report the round trip complete" % label)
    images = sorted((world / "viewer-bob" / "Images").glob("*.dcm"))
    check(len(images) == received, "%s: the viewer holds %d images, not %d"
          % (label, len(images), received))
    for image in images:
        data = image.read_bytes()
        check(not any(name in data for name in PATIENT_NAMES),
              "%s: %s carries a patient's name" % (label, image.name))
    check(not processes_of(world), "%s: processes left running: %s"
          % (label, processes_of(world)))


def main():
    build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as scratch:
        world = Path(scratch) / "world"
        status, first = run_demo(build, world)
        check_run("first run", status, first, world, 20)
        made = studies_digest(world)

        # The passwords were made with the world; no output and no file but the accounts
        # file may hold them in clear, and that file is the owner's alone.
        accounts = world / "ftp" / "accounts"
        check(accounts.stat().st_mode & 0o077 == 0, "the accounts file is readable by others")
        passwords = [line.split(":", 1)[1] for line in accounts.read_text().splitlines()]
        check(len(passwords) == 2 and all(len(p) >= 12 for p in passwords),
              "two long account passwords expected")

        # The same images sent again keep their anonymized instance UIDs: the viewer files
        # them in place of the first run's, so it still holds one copy of each.
        status, second = run_demo(build, world)
        check_run("second run", status, second, world, 20)
        check(studies_digest(world) == made, "the second run made the studies anew")

        for password in passwords:
            check(password not in first + second, "an account password was printed")
            for path in world.rglob("*"):
                if path.is_file() and path != accounts:
                    check(password.encode() not in path.read_bytes(),
                          "an account password stands in clear in %s" % path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
