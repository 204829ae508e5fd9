#!/usr/bin/env python3
"""scripts/check-layers on a small tree of its own: the clean tree passes, and each kind of
violation planted in it fails the check with a line naming the file and the fault."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# A tree that keeps every rule: each layer includes only what is below it, platform keeps its
# libcurl header private, the test kit stands on the core and the core's tests use it.
CLEAN = {
    "src/support/Text.h": "#pragma once\n",
    "src/support/CMakeLists.txt": "quillbox_publish_headers(quillbox_support)\n",
    "src/core/Error.h": '#pragma once\n#include "support/Text.h"\n#include <QString>\n',
    "src/core/CMakeLists.txt": "target_link_libraries(quillbox_core PUBLIC quillbox_support)\n"
                               "quillbox_publish_headers(quillbox_core)\n",
    "src/platform/CurlTransfer.h": "#pragma once\n#include <curl/curl.h>\n",
    "src/platform/Ftp.h": '#pragma once\n#include "core/Error.h"\n',
    "src/platform/Ftp.cpp": '#include "platform/Ftp.h"\n#include "platform/CurlTransfer.h"\n',
    "src/platform/CMakeLists.txt":
        "target_link_libraries(quillbox_platform PUBLIC quillbox_core)\n"
        "quillbox_publish_headers(quillbox_platform PRIVATE CurlTransfer.h)\n",
    "src/upload/Upload.cpp": '#include "platform/Ftp.h"\n',
    "src/upload/CMakeLists.txt": "target_link_libraries(quillbox_upload PUBLIC quillbox_platform)\n",
    "src/download/RemoteName.h": "#pragma once\n",
    "src/session/WorkflowStep.h": '#pragma once\n#include "upload/Upload.h"\n'
                                  '#include "download/RemoteName.h"\n',
    "src/cli/Commands.h": '#pragma once\n#include "session/WorkflowStep.h"\n',
    "src/ui/Window.cpp": '#include <QtWidgets/QWidget>\n#include "session/WorkflowStep.h"\n',
    "tests/CMakeLists.txt":
        "target_link_libraries(quillbox_testkit PUBLIC quillbox_testkit_base quillbox_core)\n"
        "target_link_libraries(quillbox_testkit_cli PUBLIC quillbox_testkit quillbox_cli_lib)\n",
    "tests/kit/SessionKit.h": '#pragma once\n#include "core/Error.h"\n',
    "tests/kit/CliKit.h": '#pragma once\n#include "kit/SessionKit.h"\n#include "cli/Commands.h"\n',
    "tests/core/test_error.cpp": '#include "core/Error.h"\n#include "kit/SessionKit.h"\n',
    "tests/core/CMakeLists.txt": "quillbox_add_test(core_tests SOURCES test_error.cpp "
                                 "LIBS quillbox_core)\n",
    "tests/cli/test_commands.cpp": '#include "kit/CliKit.h"\n',
}

# (what, file, line added to it, words the complaint holds)
PLANTED = [
    ("a higher layer reached with ..", "src/upload/Upload.cpp",
     '#include "../session/WorkflowStep.h"', "climbing out"),
    ("a sibling reached with ..", "src/upload/Upload.cpp",
     '#include "../download/RemoteName.h"', "climbing out"),
    ("a detour through another root", "src/upload/Upload.cpp",
     '#include "core/../platform/Ftp.h"', "climbing out"),
    ("a detour spelled with backslashes", "src/core/Error.h",
     '#include "core\\..\\session\\WorkflowStep.h"', "climbing out"),
    ("a private header of platform", "src/upload/Upload.cpp",
     '#include "platform/CurlTransfer.h"', "private to platform"),
    ("a private header spelled with ./", "src/session/WorkflowStep.h",
     '#include "platform/./CurlTransfer.h"', "private to platform"),
    ("a sibling", "src/upload/Upload.cpp", '#include "download/RemoteName.h"',
     "higher or sibling layer"),
    ("a higher layer", "src/core/Error.h", '#include "platform/Ftp.h"',
     "higher or sibling layer"),
    ("a higher layer in angle brackets", "src/upload/Upload.cpp",
     "#include <session/WorkflowStep.h>", "higher or sibling layer"),
    ("libcurl outside platform", "src/upload/Upload.cpp", "#include <curl/curl.h>",
     "libcurl outside platform"),
    ("QtWidgets outside ui", "src/cli/Commands.h", "#include <QtWidgets/QWidget>",
     "QtWidgets header"),
    ("a link to a higher layer", "src/upload/CMakeLists.txt",
     "target_link_libraries(quillbox_upload PRIVATE quillbox_session)", "links quillbox_session"),
    ("a link to a sibling", "src/download/CMakeLists.txt",
     "target_link_libraries(quillbox_download PRIVATE quillbox_viewer)", "links quillbox_viewer"),
    ("a test of a lower layer including a higher one", "tests/core/test_error.cpp",
     '#include "session/WorkflowStep.h"', "higher or sibling layer"),
    ("a test climbing into the sources", "tests/core/test_error.cpp",
     '#include "../../src/session/WorkflowStep.h"', "climbing out"),
    ("a test through a kit header that stands higher", "tests/core/test_error.cpp",
     '#include "kit/CliKit.h"', "stands on cli"),
    ("a test of platform reaching its private header", "tests/platform/test_ftp.cpp",
     '#include "platform/CurlTransfer.h"', "private to platform"),
    ("a test linking a higher layer", "tests/core/CMakeLists.txt",
     "target_link_libraries(core_tests PRIVATE quillbox_platform)", "links quillbox_platform"),
    ("a test linking a kit that stands higher", "tests/core/CMakeLists.txt",
     "target_link_libraries(core_tests PRIVATE quillbox_testkit_cli)", "stands on cli"),
    ("a kit file climbing out", "tests/kit/SessionKit.h", '#include "../../src/core/Error.h"',
     "climbing out"),
    ("a folder the table does not know", "src/extras/Thing.cpp", "", "no place in the layer"),
]


def make_tree(base, extra=None):
    files = dict(CLEAN)
    if extra:
        name, line = extra
        files[name] = files.get(name, "") + line + "\n"
    for name, text in files.items():
        path = base / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(base):
    return subprocess.run([sys.executable, str(SCRIPT), str(base)], capture_output=True,
                          text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_the_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            make_tree(pathlib.Path(folder))
            result = run_check(folder)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_planted_violation_fails_the_check_and_is_named(self):
        for what, name, line, words in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                make_tree(pathlib.Path(folder), (name, line))
                result = run_check(folder)
                self.assertEqual(result.returncode, 1, f"{what} passed the check")
                complaints = [c for c in result.stderr.splitlines() if name in c or
                              name.rsplit("/", 1)[0] in c]
                self.assertTrue(any(words in c for c in complaints),
                                f"{what}: no complaint with '{words}' about {name}:\n"
                                f"{result.stderr}")
                # The planted fault is the only one: the clean tree holds no others.
                self.assertEqual(len(result.stderr.splitlines()), 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
