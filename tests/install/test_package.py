#!/usr/bin/python3
"""The Debian package: made by cpack from BUILD_DIR (or the .deb given), lintian finds no
error and no warning, its metadata validates, the site file is a conffile that sets nothing,
the manual pages cover every command, option, key and exit status, and the programs unpacked
into a scratch root run.

usage: test_package.py BUILD_DIR VERSION [DEB]
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAILED: " + text, flush=True)
    return condition


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=600, **options)


def make_package(build, scratch):
    made = run(["cpack", "-G", "DEB", "--config", str(build / "CPackConfig.cmake"),
                "-B", str(scratch / "out")], cwd=build)
    if not check(made.returncode == 0, "cpack: " + made.stdout + made.stderr):
        return None
    debs = list((scratch / "out").glob("quillbox_*_amd64.deb"))
    check(len(debs) == 1, "cpack made %s" % debs)
    return debs[0] if debs else None


def check_control(deb, version):
    fields = run(["dpkg-deb", "--field", str(deb)]).stdout
    check("Version: %s\n" % version in fields, "control: " + fields)
    depends = next((line for line in fields.splitlines() if line.startswith("Depends:")), "")
    # From the programs' libraries, and the plugin Qt loads by name.
    for needed in ("libqt6core6", "libqt6widgets6", "libdcmtk", "libcurl4", "libzip4",
                   "qt6-qpa-plugins"):
        check(needed in depends, "Depends lacks %s: %s" % (needed, depends))


def settings_keys(source):
    """The key names of the settings table, as the program reads them."""
    table = (source / "src/core/SettingsStore.cpp").read_text()
    return sorted(set(re.findall(r'\{"(?:GENERAL|VIEWER|DICOM|PACS)", "([^"]+)"', table)))


def check_manual(root, source):
    """quillbox-cli(1) names every command, option, settings key and exit status."""
    text = gzip.decompress((root / "usr/share/man/man1/quillbox-cli.1.gz").read_bytes()).decode()
    plain = text.replace("\\-", "-")
    for needed in ("settings", "echo", "anonymize", "pack", "send", "list", "get", "to-viewer",
                   "--out", "--to", "--password-stdin", "--zip-password-stdin", "--no-viewer",
                   "--send-burned-in", "--home", "--version", "EXIT STATUS", "SEE ALSO",
                   "find", "retrieve", "listen", "--study", "--patient", "--accession",
                   "130", "Logs/Activity.log", "QUILLBOX_SYSLOG_SOCKET"):
        check(needed in plain, "quillbox-cli(1) does not name " + needed)
    for key in settings_keys(source):
        check(key in plain, "quillbox-cli(1) does not name the key " + key)


def check_conffile(deb, root):
    """/etc/quillbox/Quillbox.ini: a conffile, root's, that sets nothing as installed."""
    control = Path(tempfile.mkdtemp(dir=root.parent))
    run(["dpkg-deb", "--control", str(deb), str(control)])
    conffiles = (control / "conffiles").read_text() if (control / "conffiles").is_file() else ""
    check(conffiles.split() == ["/etc/quillbox/Quillbox.ini"], "conffiles: %r" % conffiles)
    listing = run(["dpkg-deb", "--contents", str(deb)]).stdout
    line = next((l for l in listing.splitlines() if l.endswith("./etc/quillbox/Quillbox.ini")), "")
    check(line.startswith("-rw-r--r-- root/root"), "site file in the package: %r" % line)
    site = root / "etc/quillbox/Quillbox.ini"
    if check(site.is_file(), "no /etc/quillbox/Quillbox.ini"):
        setting = [l for l in site.read_text(encoding="ascii").splitlines()
                   if l.strip() and not l.lstrip().startswith((";", "["))]
        check(not setting, "the installed site file sets %s" % setting)


def check_unpacked(root, version):
    bin_dir = root / "usr" / "bin"
    for program in ("quillbox", "quillbox-cli"):
        # --version answers without a display and without a program folder.
        result = run([str(bin_dir / program), "--version"], stdin=subprocess.DEVNULL,
                     env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        check(result.returncode == 0 and result.stdout == "%s %s\n" % (program, version),
              "%s --version: %r %r" % (program, result.stdout, result.stderr))
        page = root / "usr/share/man/man1" / (program + ".1.gz")
        if check(page.is_file(), "no manual page for " + program):
            text = gzip.decompress(page.read_bytes()).decode()
            # The page comes from --help: an option of each program, and the site file.
            option = r"\-\-home" if program == "quillbox-cli" else r"\-\-version"
            check(option in text and "/etc/quillbox/Quillbox.ini" in text,
                  "manual page of %s is not made from its --help" % program)
    # The translations travel inside the programs: German under a German locale, English
    # under C.
    for program, lang, expected in (("quillbox-cli", "de_DE.UTF-8", "Aufruf: quillbox-cli"),
                                    ("quillbox-cli", "C", "Usage: quillbox-cli"),
                                    ("quillbox", "de_DE.UTF-8", "Aufruf: quillbox [ORDNER]"),
                                    ("quillbox", "C", "Usage: quillbox [FOLDER]")):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
        env["LANG"] = lang
        result = run([str(bin_dir / program), "--help"], stdin=subprocess.DEVNULL, env=env)
        check(result.returncode == 0 and expected in result.stdout,
              "%s --help under LANG=%s: %r" % (program, lang, result.stdout[:200]))
    metainfo = list((root / "usr/share/metainfo").glob("*.metainfo.xml"))
    if check(len(metainfo) == 1, "metainfo files: %s" % metainfo):
        valid = run(["appstreamcli", "validate", "--no-net", "--explain", str(metainfo[0])])
        check(valid.returncode == 0, "appstreamcli validate: " + valid.stdout + valid.stderr)
    for document in ("copyright", "changelog.gz", "examples/Quillbox.ini"):
        check((root / "usr/share/doc/quillbox" / document).is_file(), "no " + document)
    check((root / "usr/share/applications/quillbox.desktop").is_file(), "no menu entry")


def main():
    build = Path(sys.argv[1]).resolve()
    version = sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        deb = Path(sys.argv[3]).resolve() if len(sys.argv) > 3 else make_package(build, scratch)
        if deb is None:
            return 1
        check(deb.name == "quillbox_%s_amd64.deb" % version, "package name " + deb.name)
        check_control(deb, version)
        lint = run(["lintian", "--fail-on", "error,warning", str(deb)])
        check(lint.returncode == 0 and not re.search(r"^[EW]: ", lint.stdout, re.MULTILINE),
              "lintian: " + lint.stdout + lint.stderr)
        root = scratch / "root"
        unpacked = run(["dpkg-deb", "-x", str(deb), str(root)])
        if check(unpacked.returncode == 0, "dpkg-deb -x: " + unpacked.stderr):
            check_unpacked(root, version)
            check_conffile(deb, root)
            check_manual(root, Path(__file__).resolve().parents[2])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
