#!/usr/bin/python3
"""cmake --install: the layout, the menu entry, and where an installed copy keeps its files.

usage: test_install.py BUILD_DIR
"""
import configparser
import contextlib
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAILED: " + text, flush=True)
    return condition


@contextlib.contextmanager
def read_only(folder):
    """Makes `folder` refuse new files for a while: a read-only bind mount where mounting is
    allowed (root's rights pass over permission bits), else permission bits. Yields whether
    that worked."""
    mounted = subprocess.run(["mount", "--bind", str(folder), str(folder)],
                             stderr=subprocess.DEVNULL).returncode == 0
    if mounted:
        mounted = subprocess.run(["mount", "-o", "remount,bind,ro", str(folder)],
                                 stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            subprocess.run(["umount", str(folder)], check=True)
    mode = folder.stat().st_mode
    if not mounted:
        folder.chmod(0o555)
    try:
        probe = folder / ".probe"
        try:
            probe.touch()
            probe.unlink()
            refused = False
        except OSError:
            refused = True
        yield refused
    finally:
        if mounted:
            subprocess.run(["umount", str(folder)], check=True)
        else:
            folder.chmod(mode)


def start_cli(prefix, scratch):
    """Runs the installed quillbox-cli as a user would, with no QUILLBOX_HOME."""
    env = {k: v for k, v in os.environ.items() if k != "QUILLBOX_HOME"}
    env["XDG_DATA_HOME"] = str(scratch / "data")
    env["XDG_CONFIG_HOME"] = str(scratch / "config")
    return subprocess.run([str(prefix / "bin" / "quillbox-cli"), "settings"], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)


def working_folders_in(folder):
    return all((folder / name).is_dir() for name in ("Downloads", "Logs", "Temp"))


def main():
    build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        prefix = scratch / "prefix"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)

        installed = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file())
        check(installed == ["bin/quillbox", "bin/quillbox-cli",
                            "share/applications/quillbox.desktop",
                            "share/doc/quillbox/changelog.gz", "share/doc/quillbox/copyright",
                            "share/doc/quillbox/examples/Quillbox.ini",
                            "share/icons/hicolor/scalable/apps/quillbox.svg",
                            "share/man/man1/quillbox-cli.1.gz", "share/man/man1/quillbox.1.gz",
                            "share/metainfo/org.quillbox.quillbox.metainfo.xml"],
              "installed files: %s" % installed)
        for program in ("quillbox", "quillbox-cli"):
            check(os.access(prefix / "bin" / program, os.X_OK), program + " is not executable")

        desktop = prefix / "share/applications/quillbox.desktop"
        validation = subprocess.run(["desktop-file-validate", str(desktop)],
                                    capture_output=True, text=True)
        check(validation.returncode == 0 and not validation.stdout.strip(),
              "desktop-file-validate: " + validation.stdout + validation.stderr)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        check((prefix / "bin" / entry["Desktop Entry"]["Exec"].split()[0]).is_file(),
              "the menu entry starts a program that is not installed")
        icon = prefix / "share/icons/hicolor/scalable/apps" / (
            entry["Desktop Entry"]["Icon"] + ".svg")
        check(icon.is_file() and ElementTree.parse(icon).getroot().tag.endswith("svg"),
              "the menu entry's icon is not an installed SVG file")

        # Where the executable's folder takes files, the station lives there; where it does
        # not (a system folder), in the user's data folder.
        result = start_cli(prefix, scratch)
        check(result.returncode == 0, "quillbox-cli settings: " + result.stderr)
        check(working_folders_in(prefix / "bin"), "no program folder beside the executable")
        check(not (scratch / "data" / "Quillbox").exists(),
              "a per-user program folder although the executable's folder takes files")
        for name in ("Downloads", "Logs", "Temp"):
            subprocess.run(["rm", "-rf", str(prefix / "bin" / name)], check=True)
        with read_only(prefix / "bin") as refused:
            if not refused:
                print("skipped: cannot make a folder refuse files here", flush=True)
            else:
                result = start_cli(prefix, scratch)
                check(result.returncode == 0, "quillbox-cli settings: " + result.stderr)
                check(working_folders_in(scratch / "data" / "Quillbox"),
                      "no program folder in $XDG_DATA_HOME/Quillbox")
                check(sorted(p.name for p in (prefix / "bin").iterdir()) ==
                      ["quillbox", "quillbox-cli"], "files written beside a read-only program")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
