#!/usr/bin/env python3
"""scripts/demo.sh on a short input against a finished build, into a scratch folder: every file
it promises exists, every WAV is finite and not silent, the rack's state is a property list of
its chain, the table names every effect, and the contact sheet is as large as its layout of the
panels it shows.

usage: demo_test.py SOURCE_DIR BUILD_DIR
"""
import math
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from short_mix import write_short_mix  # noqa: E402

SOURCE, BUILD = sys.argv[1], sys.argv[2]
RACK = "QuorvelRack"
# The contact sheet's layout: rows of four, 16 pixels apart and from the edges, a 24-pixel label
# band above each panel.
COLUMNS, MARGIN, LABEL_BAND = 4, 16, 24


def wav_samples(path):
    """Every sample of a 32-bit float or 16/24-bit PCM WAV file, as floats."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, bits, body = 12, None, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt, bits = struct.unpack("<H", chunk[:2])[0], struct.unpack("<H", chunk[14:16])[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = struct.unpack("<H", chunk[24:26])[0]
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt == 3 and bits == 32:
        return struct.unpack("<%df" % (len(body) // 4), body)
    if fmt == 1 and bits == 16:
        return [s / 32768 for s in struct.unpack("<%dh" % (len(body) // 2), body)]
    if fmt == 1 and bits == 24:
        return [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608
                for i in range(0, len(body) - 2, 3)]
    raise AssertionError("%s: format %s, %s bits" % (path, fmt, bits))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def tracer_crashed(run):
    """The leak checker's own tracer died at a process's exit (a rare fault of the checker, not a
    leak or an error of the program): the demo ran under it is worth one more run."""
    return (run.returncode != 0 and "Tracer caught signal" in run.stderr
            and "LeakSanitizer has encountered a fatal error" in run.stderr
            and "ERROR: AddressSanitizer" not in run.stderr
            and "ERROR: LeakSanitizer: detected" not in run.stderr
            and "runtime error:" not in run.stderr)


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        root = os.environ.get("ORV_TEST_TMP") or tempfile.gettempdir()
        cls.dir = os.path.join(root, "demo")
        shutil.rmtree(cls.dir, ignore_errors=True)
        os.makedirs(os.path.join(cls.dir, "home"))
        cls.out = os.path.join(cls.dir, "out")
        # A name with a space and a leading dash, which must reach every tool as a file name.
        cls.input = os.path.join(cls.dir, "-short mix.wav")
        write_short_mix(cls.input)
        components = os.path.join(BUILD, "Components")
        cls.effects = sorted(n[:-len(".component")] for n in os.listdir(components)
                             if n.endswith(".component") and n != RACK + ".component")
        env = dict(os.environ, ORV_DEMO_OUT=cls.out, ORV_DEMO_BUILT=BUILD,
                   HOME=os.path.join(cls.dir, "home"))
        run = cls.run_demo(env)
        if tracer_crashed(run):
            shutil.rmtree(cls.out, ignore_errors=True)
            run = cls.run_demo(env)
        cls.stdout, cls.stderr, cls.status = run.stdout, run.stderr, run.returncode
        # Effects whose panel is still to come are named on one line and left off the sheet.
        cls.no_panel = [n for line in cls.stdout.splitlines() if line.startswith("No panel yet:")
                        for n in line.split(":", 1)[1].split()]
        cls.with_panel = [n for n in cls.effects if n not in cls.no_panel]

    @classmethod
    def run_demo(cls, env):
        return subprocess.run(["bash", os.path.join(SOURCE, "scripts", "demo.sh"), cls.input],
                              env=env, capture_output=True, text=True, cwd=cls.dir)

    def setUp(self):
        self.assertEqual(self.status, 0, self.stderr)

    def path(self, *parts):
        return os.path.join(self.out, *parts)

    def effect_wav(self, name):
        prefix = name.lower() + "-"
        found = [f for f in os.listdir(self.out) if f.startswith(prefix) and f.endswith(".wav")]
        self.assertEqual(len(found), 1, (name, found))
        return self.path(found[0])

    def test_every_output_exists_and_every_wav_is_finite_and_not_silent(self):
        self.assertGreater(len(self.effects), 0)
        wavs = [self.effect_wav(name) for name in self.effects] + [self.effect_wav("rack")]
        for wav in wavs:
            samples = wav_samples(wav)
            self.assertTrue(samples, wav)
            self.assertTrue(all(math.isfinite(s) for s in samples), wav)
            self.assertGreater(max(abs(s) for s in samples), 1e-4, wav)  # above -80 dBFS
        for name in [n.lower() for n in self.with_panel] + ["rack-front", "rack-rear"]:
            self.assertTrue(os.path.isfile(self.path("panels", name + ".png")), name)
        # The input was given, so no mix is synthesised.
        self.assertFalse(os.path.exists(self.path("demo-mix.wav")))

    def test_effects_left_off_the_sheet_have_no_panel(self):
        for name in self.no_panel:
            self.assertIn(name, self.effects)
            run = subprocess.run([os.path.join(BUILD, "bin", "quorvel"), "panel", name,
                                  os.path.join(self.dir, "probe.png"), "--render", "0",
                                  "--components", os.path.join(BUILD, "Components")],
                                 env=dict(os.environ, HOME=os.path.join(self.dir, "home")),
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 2, run.stderr)
            self.assertIn("has no panel", run.stderr)

    def test_rack_state_is_a_property_list_of_its_chain(self):
        states = [f for f in os.listdir(self.out) if f.startswith("rack-") and f.endswith(".aupreset")]
        self.assertEqual(len(states), 1, states)
        with open(self.path(states[0]), "rb") as f:
            state = plistlib.load(f)
        modules = [s["name"] for s in state["rackSlots"] if s.get("name")]
        self.assertGreaterEqual(len(modules), 2, modules)
        self.assertTrue(set(modules) <= {n.upper() for n in self.effects}, modules)

    def test_table_has_a_row_per_effect_and_the_rack(self):
        rows = {line.split()[0] for line in self.stdout.splitlines() if line.strip()}
        for name in self.effects + [RACK]:
            self.assertIn(name, rows, self.stdout)

    def test_contact_sheet_is_as_large_as_its_layout(self):
        panels = [self.path("panels", n.lower() + ".png") for n in self.with_panel]
        panels += [self.path("panels", "rack-front.png"), self.path("panels", "rack-rear.png")]
        sizes = [png_size(p) for p in panels]
        width, height = 0, MARGIN
        for first in range(0, len(sizes), COLUMNS):
            row = sizes[first:first + COLUMNS]
            width = max(width, MARGIN + sum(w + MARGIN for w, _ in row))
            height += LABEL_BAND + max(h for _, h in row) + MARGIN
        self.assertEqual(png_size(self.path("panels.png")), (width, height))
        # The rear is the turned rack, not its front again.
        self.assertEqual(png_size(self.path("panels", "rack-rear.png")), (960, 710))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
