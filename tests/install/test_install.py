#!/usr/bin/python3
"""cmake --install: the layout, the menu entry, and where an installed copy keeps its files.

usage: test_install.py BUILD_DIR
"""
import configparser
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
        # Staged below DESTDIR, as a package is made: the site file goes to /etc, never the
        # machine's own.
        root = scratch / "root"
        prefix = root / "usr"
        subprocess.run(["cmake", "--install", str(build), "--prefix", "/usr"], check=True,
                       stdout=subprocess.DEVNULL, env={**os.environ, "DESTDIR": str(root)})
        site = root / "etc/quillbox/Quillbox.ini"
        check(site.is_file(), "no site file in /etc/quillbox")
        check(all(not line.strip() or line.lstrip().startswith((";", "["))
                  for line in site.read_text(encoding="ascii").splitlines()),
              "the installed site file sets a key")
        # A site file already there is the administrator's: installing again keeps it.
        site.write_text("[GENERAL]\nFTPAddress=ftp.site.example\n")
        subprocess.run(["cmake", "--install", str(build), "--prefix", "/usr"], check=True,
                       stdout=subprocess.DEVNULL, env={**os.environ, "DESTDIR": str(root)})
        check("ftp.site.example" in site.read_text(), "installing again replaced the site file")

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

        # An installed copy's folder serves every user: each station lives in its user's data
        # folder, even where the executable's folder would take files (root's would).
        result = start_cli(prefix, scratch)
        check(result.returncode == 0, "quillbox-cli settings: " + result.stderr)
        check(working_folders_in(scratch / "data" / "Quillbox"),
              "no program folder in $XDG_DATA_HOME/Quillbox")
        check(sorted(p.name for p in (prefix / "bin").iterdir()) == ["quillbox", "quillbox-cli"],
              "files written beside an installed program")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
