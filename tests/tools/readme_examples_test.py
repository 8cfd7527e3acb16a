#!/usr/bin/env python3
"""Runs the example commands of the README's section on using `quorvel`, as written there, with
this build's command and no folder of bundles named (so the build's own Components folder is what
it finds), in a scratch folder holding a short `mix.wav` and a scratch HOME. Every example must
succeed and leave the files it names; the list must name every bundle the build made.

usage: readme_examples_test.py README QUORVEL COMPONENTS_DIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from short_mix import write_short_mix  # noqa: E402

README, QUORVEL, COMPONENTS = (os.path.abspath(a) for a in sys.argv[1:4])
SECTION = "## Using `quorvel`"
COMMAND = "build/bin/quorvel"
# A file an example names: its output, or an input an earlier example wrote.
FILE_NAME = re.compile(r"^[^-/][^/]*\.(wav|aiff?|flac|ogg|caf|w64|rf64|aupreset|png|json)$")


def examples():
    """The command lines of the first shell block of the section, each split into words."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        raise AssertionError("README has no section " + SECTION)
    section = text[start + 1:]
    end = section.find("\n## ", 1)
    section = section[:end] if end >= 0 else section
    block = re.search(r"^```sh\n(.*?)^```$", section, re.S | re.M)
    if not block:
        raise AssertionError("the section has no ```sh block")
    lines = [line for line in block.group(1).splitlines() if line.strip()]
    return [(line, shlex.split(line, comments=True)) for line in lines]


class ReadmeExamples(unittest.TestCase):
    def test_every_example_runs_against_the_builds_own_bundles(self):
        root = os.environ.get("ORV_TEST_TMP") or tempfile.gettempdir()
        work = os.path.join(root, "readme-examples")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "home"))
        write_short_mix(os.path.join(work, "mix.wav"))
        env = dict(os.environ, HOME=os.path.join(work, "home"))
        env.pop("AU_COMPONENT_PATH", None)

        runs = examples()
        self.assertGreaterEqual(len(runs), 1)
        for line, words in runs:
            with self.subTest(example=line):
                self.assertEqual(words[0], COMMAND, "an example calls the built command")
                run = subprocess.run([QUORVEL] + words[1:], cwd=work, env=env,
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                for name in filter(FILE_NAME.match, words[1:]):
                    self.assertTrue(os.path.isfile(os.path.join(work, name)), name)
                if words[1] == "list":
                    folder = os.path.realpath(COMPONENTS)
                    bundles = [n for n in os.listdir(folder) if n.endswith(".component")]
                    self.assertTrue(bundles)
                    for bundle in bundles:
                        self.assertIn(os.path.join(folder, bundle), run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
