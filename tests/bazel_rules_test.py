#!/usr/bin/env python3
"""The Bazel rules of bazel/, driven through a copy of examples/bazel.

The steps share one Bazel server and run in order, each from the state the
one before left: a cold sandboxed build, a rebuild from the disk cache,
single changes, the check test and a damaged texture. They run in a network
namespace whose only interface is loopback, so a build that tried to fetch
anything would fail. Needs root for the namespace; exits 77 (skipped)
without it.

Usage: bazel_rules_test.py --bazel BAZEL --source SOURCE_DIR --build BUILD_DIR --work WORK_DIR
"""

import argparse
import json
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SKIPPED = 77
NAMESPACE_MARK = "PNGBLEED_BAZEL_TEST_NAMESPACE"
arguments = None


def png_bytes(width, height, rows, colour_type, depth):
    """A PNG of the given raw rows (filter byte added here)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def sprite(seed):
    """A sprite with a visible blob on a transparent field: RGBA at 8 or 16
    bits, or grey with alpha, chosen by the seed."""
    rng = random.Random(seed)
    width, height = rng.randint(6, 40), rng.randint(6, 40)
    colour_type, depth = [(6, 8), (6, 8), (6, 8), (6, 16), (4, 8)][seed % 5]
    channels = 4 if colour_type == 6 else 2
    maximum = (1 << depth) - 1
    centre_x, centre_y = rng.uniform(0, width), rng.uniform(0, height)
    radius = rng.uniform(2, min(width, height) / 2 + 2)
    rows = []
    for y in range(height):
        samples = []
        for x in range(width):
            inside = (x - centre_x) ** 2 + (y - centre_y) ** 2 <= radius ** 2
            colour = [rng.randint(0, maximum) for _ in range(channels - 1)]
            alpha = rng.choice([maximum, maximum, rng.randint(1, maximum)]) if inside else 0
            samples += (colour if inside else [rng.randint(0, maximum) for _ in colour]) + [alpha]
        rows.append(struct.pack(">%d%s" % (len(samples), "H" if depth == 16 else "B"), *samples))
    return png_bytes(width, height, rows, colour_type, depth)


def execution_log(path, mnemonic="PngBleed"):
    """The spawns of one mnemonic in a --execution_log_json_file, which
    Bazel 4 writes as JSON objects one after another."""
    text = open(path, encoding="utf-8").read()
    decoder = json.JSONDecoder()
    spawns, position = [], 0
    while True:
        while position < len(text) and text[position].isspace():
            position += 1
        if position == len(text):
            return [spawn for spawn in spawns if spawn.get("mnemonic") == mnemonic]
        spawn, position = decoder.raw_decode(text, position)
        spawns.append(spawn)


def executed(spawns):
    return [spawn for spawn in spawns if not spawn.get("remoteCacheHit")]


def remove_tree(path):
    # Bazel leaves its output base read-only.
    for root, folders, _ in os.walk(path):
        for folder in folders:
            full = os.path.join(root, folder)
            if not os.path.islink(full):
                os.chmod(full, stat.S_IRWXU)
    shutil.rmtree(path, ignore_errors=True)


class BazelRulesTest(unittest.TestCase):
    GENERATED = 17  # beside the example's three sprites

    @classmethod
    def setUpClass(cls):
        os.makedirs(arguments.work, exist_ok=True)
        cls.temporary = tempfile.mkdtemp(prefix="run-", dir=arguments.work)
        cls.workspace = os.path.join(cls.temporary, "workspace")
        cls.disk_cache = os.path.join(cls.temporary, "disk_cache")
        cls.startup = [arguments.bazel, "--output_base=" + os.path.join(cls.temporary, "output_base"),
                       "--output_user_root=" + os.path.join(cls.temporary, "user_root"),
                       "--nohome_rc", "--max_idle_secs=120"]
        shutil.copytree(os.path.join(arguments.source, "examples", "bazel"), cls.workspace, symlinks=True)

        # The example's WORKSPACE with the rules of this tree and this build's
        # program, copied into an install prefix so that a step can change it;
        # relative paths, as the example has.
        cls.prefix = os.path.join(cls.temporary, "prefix")
        os.makedirs(os.path.join(cls.prefix, "bin"))
        shutil.copy2(os.path.join(arguments.build, "pngbleed"), os.path.join(cls.prefix, "bin"))
        workspace_file = os.path.join(cls.workspace, "WORKSPACE")
        text = open(workspace_file).read()
        for example, here in (("../../bazel", os.path.join(arguments.source, "bazel")),
                              ("../../build", cls.prefix)):
            assert '"%s' % example in text, example
            text = text.replace('"%s' % example, '"%s' % os.path.relpath(here, cls.workspace))
        open(workspace_file, "w").write(text)

        for index in range(cls.GENERATED):
            cls.write_texture("art/generated/%s/sprite%02d.png" % ("ab"[index % 2], index), sprite(index))

        # A second target with the other options, targets whose options the
        # rule refuses, and a check of the sources, which are not bled.
        with open(os.path.join(cls.workspace, "BUILD"), "a") as build:
            build.write("""
pngbleed_textures(
    name = "textures_fast",
    srcs = glob(["art/**/*.png"]),
    rings = -1,
    alpha_threshold = 8,
    compression = "fast",
)

pngbleed_textures(name = "bad_rings", srcs = ["art/coin.png"], rings = 0)
pngbleed_textures(name = "bad_threshold", srcs = ["art/coin.png"], alpha_threshold = 256)
pngbleed_textures(name = "bad_prefix", srcs = ["art/coin.png"], strip_prefix = "elsewhere")

pngbleed_check_test(
    name = "art_check",
    size = "small",
    srcs = glob(["art/**/*.png"]),
    rings = 2,
)
""")
        cls.bazel_bin = cls.bazel("info", "bazel-bin").stdout.splitlines()[-1]

    @classmethod
    def tearDownClass(cls):
        subprocess.run(cls.startup + ["shutdown"], cwd=cls.workspace, check=False)

    @classmethod
    def write_texture(cls, relative, content):
        path = os.path.join(cls.workspace, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(content)

    @classmethod
    def bazel(cls, command, *options, check=True):
        result = subprocess.run(cls.startup + [command, "--color=no", "--curses=no", *options],
                                cwd=cls.workspace, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if check and result.returncode != 0:
            raise AssertionError("bazel %s %s failed (%d):\n%s" % (command, " ".join(options), result.returncode,
                                                                   result.stdout))
        return result

    def build(self, *targets, check=True):
        """Builds sandboxed with the disk cache; gives Bazel's result and
        the PngBleed spawns of its execution log."""
        log = os.path.join(self.temporary, "execution.json")
        result = self.bazel("build", "--spawn_strategy=sandboxed", "--disk_cache=" + self.disk_cache,
                            "--execution_log_json_file=" + log, "--keep_going", *targets, check=check)
        return result, execution_log(log)

    def sources(self):
        art = os.path.join(self.workspace, "art")
        return sorted(os.path.relpath(os.path.join(root, name), art)
                      for root, _, names in os.walk(art) for name in names)

    def assert_outputs_are_the_tools(self, folder, options, sources=None):
        """Each output below FOLDER (of bazel-bin) holds what the program
        writes for its source."""
        expected_folder = tempfile.mkdtemp(dir=self.temporary)
        for relative in sources or self.sources():
            expected = os.path.join(expected_folder, relative.replace("/", "_"))
            subprocess.run([os.path.join(arguments.build, "pngbleed"), "-q", *options,
                            os.path.join(self.workspace, "art", relative), expected], check=True)
            output = os.path.join(self.bazel_bin, folder, relative)
            with open(expected, "rb") as want, open(output, "rb") as have:
                self.assertEqual(want.read(), have.read(), "%s: %s" % (folder, relative))

    def test_1_nothing_but_loopback(self):
        links = subprocess.run(["ip", "-o", "link", "show"], stdout=subprocess.PIPE, text=True, check=True)
        names = [line.split(":")[1].strip() for line in links.stdout.splitlines()]
        self.assertEqual(names, ["lo"])

    def test_2_bad_options_stop_the_analysis(self):
        for target, reason in (("bad_rings", "rings must be 1 or more, or -1 for all, not 0"),
                               ("bad_threshold", "alpha_threshold must be 0 to 255, not 256"),
                               ("bad_prefix", 'art/coin.png is not below strip_prefix "elsewhere"')):
            with self.subTest(target=target):
                result = self.bazel("build", "--nobuild", "//:" + target, check=False)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(reason, result.stdout)

    def test_3_cold_build_writes_the_tools_bytes(self):
        result, spawns = self.build("//:textures", "//:textures_fast")
        count = len(self.sources())
        self.assertEqual(count, 3 + self.GENERATED)
        self.assertEqual(len(spawns), 2 * count, result.stdout)
        for spawn in spawns:
            self.assertFalse(spawn.get("remoteCacheHit"))
            self.assertEqual(spawn["runner"], "linux-sandbox")
            self.assertEqual(spawn.get("environmentVariables", []), [])
        self.assert_outputs_are_the_tools("textures", ["--rings", "2", "--alpha-threshold", "0"])
        # Without strip_prefix, art/coin.png is written as textures_fast/art/coin.png.
        self.assert_outputs_are_the_tools("textures_fast/art",
                                          ["--rings", "all", "--alpha-threshold", "8", "--compression", "fast"])

    def test_4_clean_rebuild_comes_from_the_disk_cache(self):
        self.bazel("clean")
        _, spawns = self.build("//:textures")
        self.assertEqual(len(spawns), len(self.sources()))
        self.assertEqual(executed(spawns), [])
        self.assert_outputs_are_the_tools("textures", ["--rings", "2"])

    def test_5_one_texture_changed(self):
        # A new modification time alone: the bytes, not the time, key the action.
        path = os.path.join(self.workspace, "art", "gem.png")
        os.utime(path, (1e9, 1e9))
        _, spawns = self.build("//:textures")
        self.assertEqual(spawns, [])

        self.write_texture("art/gem.png", sprite(100))
        _, spawns = self.build("//:textures")
        self.assertEqual([spawn["listedOutputs"][0].split("/bin/")[1] for spawn in executed(spawns)],
                         ["textures/gem.png"])
        self.assertEqual(len(spawns), 1)
        self.assert_outputs_are_the_tools("textures", ["--rings", "2"], ["gem.png"])

    def test_6_check_test(self):
        passed = self.bazel("test", "--test_output=errors", "//:textures_check")
        self.assertIn("PASSED", passed.stdout)
        failed = self.bazel("test", "--test_output=errors", "//:art_check", check=False)
        self.assertEqual(failed.returncode, 3, failed.stdout)  # 3: a test failed
        self.assertIn("Not bled: art/coin.png", failed.stdout)

    def test_7_new_rings_rerun_every_texture(self):
        build_file = os.path.join(self.workspace, "BUILD")
        text = open(build_file).read()
        open(build_file, "w").write(text.replace("rings = 2,", "rings = 3,", 1))
        _, spawns = self.build("//:textures")
        self.assertEqual(len(executed(spawns)), len(self.sources()))
        self.assertTrue(all("3" == spawn["commandArgs"][spawn["commandArgs"].index("--rings") + 1]
                            for spawn in spawns))

    def test_8_new_program_reruns_every_texture(self):
        # The repository links to the program, so a rebuilt one (here: a byte
        # more at the end of the file) is seen without a new fetch.
        with open(os.path.join(self.prefix, "bin", "pngbleed"), "ab") as program:
            program.write(b"\0")
        _, spawns = self.build("//:textures")
        self.assertEqual(len(executed(spawns)), len(self.sources()))

    def test_9_damaged_texture_fails_its_one_action(self):
        self.write_texture("art/damaged.png", sprite(7)[:60])
        result, spawns = self.build("//:textures", check=False)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("pngbleed: art/damaged.png: damaged: ", result.stdout)
        self.assertEqual([(spawn["progressMessage"], spawn["exitCode"]) for spawn in spawns],
                         [("Bleeding texture art/damaged.png", 1)])


def enter_network_namespace():
    """Runs this script again in a network namespace with loopback up (the
    Bazel client reaches its server through it)."""
    if os.environ.get(NAMESPACE_MARK):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.geteuid() != 0:
        print("skipped: a network namespace needs root", file=sys.stderr)
        sys.exit(SKIPPED)
    environment = dict(os.environ, **{NAMESPACE_MARK: "1"})
    os.execvpe("unshare", ["unshare", "--net", "--", sys.executable, os.path.abspath(__file__), *sys.argv[1:]],
               environment)


def main():
    global arguments
    parser = argparse.ArgumentParser()
    for name in ("--bazel", "--source", "--build", "--work"):
        parser.add_argument(name, required=True)
    arguments = parser.parse_args()
    arguments.source, arguments.build, arguments.work = (
        os.path.abspath(path) for path in (arguments.source, arguments.build, arguments.work))
    enter_network_namespace()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(BazelRulesTest)
    result = unittest.TextTestRunner(verbosity=2, failfast=True).run(suite)
    if not result.wasSuccessful():
        print("Bazel's workspace and output base are kept in", BazelRulesTest.temporary, file=sys.stderr)
        sys.exit(1)
    remove_tree(BazelRulesTest.temporary)


if __name__ == "__main__":
    main()
