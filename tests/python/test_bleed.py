"""pngbleed.bleed: the C call on the caller's own pixels, in place."""

import itertools
import subprocess
import sys

import numpy as np
import pytest

import pngbleed
from conftest import sprite_pixels

CASES = [(np.uint8, rings, threshold) for rings, threshold in itertools.product((1, 3, "all"), (0, 40))] + [
    (np.uint16, rings, threshold) for rings, threshold in itertools.product((1, 3, "all"), (0, 10000))
]


@pytest.mark.parametrize("dtype, rings, threshold", CASES)
def test_bleed_equals_the_c_call(c_library, dtype, rings, threshold):
    pixels = sprite_pixels(48, 64, dtype)
    result, expected = c_library.bleed(pixels, rings, threshold)
    changed = pngbleed.bleed(pixels, rings=rings, alpha_threshold=threshold)
    assert result == 1 and changed is True
    np.testing.assert_array_equal(pixels, expected)


def test_result_says_whether_a_pixel_changed():
    pixels = sprite_pixels(16, 16)
    assert pngbleed.bleed(pixels, rings="all") is True
    assert pngbleed.bleed(pixels, rings="all") is False
    assert pngbleed.bleed(np.zeros((0, 5, 4), np.uint8)) is False


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
@pytest.mark.parametrize("window", [np.s_[64:96, 256:320], np.s_[1:127:3, 7:500], np.s_[5:6, 100:140]],
                         ids=["block", "every-third-row", "one-row"])
def test_a_view_of_part_of_an_atlas_changes_only_that_part(c_library, dtype, window):
    atlas = sprite_pixels(128, 512, dtype, seed=7)
    before = atlas.copy()
    _, expected = c_library.bleed(atlas[window], "all")
    assert pngbleed.bleed(atlas[window], rings="all") is True
    np.testing.assert_array_equal(atlas[window], expected)
    outside = np.ones(atlas.shape[:2], bool)
    outside[window] = False
    np.testing.assert_array_equal(atlas[outside], before[outside])


def test_a_memoryview_with_format_and_shape_is_bled_in_place(c_library):
    pixels = sprite_pixels(8, 12)
    samples = bytearray(pixels.tobytes())
    assert pngbleed.bleed(memoryview(samples).cast("B", (8, 12, 4)), rings=2) is True
    _, expected = c_library.bleed(pixels, 2)
    assert bytes(samples) == expected.tobytes()


def read_only():
    pixels = np.zeros((4, 4, 4), np.uint8)
    pixels.flags.writeable = False
    return pixels


def overlapping_rows():
    base = np.zeros((4, 4, 4), np.uint8)
    return np.lib.stride_tricks.as_strided(base, shape=(4, 4, 4), strides=(8, 4, 1))


def unaligned_uint16():
    storage = bytearray(4 * 4 * 8 + 1)
    return np.frombuffer(storage, np.uint16, count=4 * 4 * 4, offset=1).reshape(4, 4, 4)


def grid(dtype=np.uint8, shape=(4, 4, 4)):
    return sprite_pixels(*shape[:2], dtype=dtype)[..., : shape[2]].copy()


# (pixels, keyword arguments, error, what the message says)
ERRORS = {
    "read-only": (read_only, {}, TypeError, "read-only"),
    "bytes": (lambda: bytes(64), {}, TypeError, "read-only"),
    "not a buffer": (lambda: [[[0, 0, 0, 0]]], {}, TypeError, "must be a buffer"),
    "three channels": (lambda: grid(shape=(4, 4, 3)), {}, ValueError, r"shape \(height, width, 4\), not \(4, 4, 3\)"),
    "two dimensions": (lambda: np.zeros((4, 16), np.uint8), {}, ValueError, "not 2 dimension"),
    "float items": (lambda: np.zeros((4, 4, 4), np.float32), {}, TypeError, "uint8 or uint16 items, not format 'f'"),
    "int16 items": (lambda: np.zeros((4, 4, 4), np.int16), {}, TypeError, "uint8 or uint16 items, not format 'h'"),
    "big-endian": (lambda: grid(np.uint16).astype(">u2"), {}, ValueError, "byte order"),
    "stepped columns": (lambda: grid(shape=(4, 8, 4))[:, ::2], {}, ValueError, "each row must be contiguous"),
    "reversed channels": (lambda: grid()[..., ::-1], {}, ValueError, "each row must be contiguous"),
    "column order": (lambda: np.asfortranarray(grid()), {}, ValueError, "each row must be contiguous"),
    "reversed rows": (lambda: grid()[::-1], {}, ValueError, "positive stride, not -16"),
    "overlapping rows": (overlapping_rows, {}, ValueError, "overlap"),
    "unaligned uint16": (unaligned_uint16, {}, ValueError, "aligned to 2 bytes"),
    "rings 0": (grid, {"rings": 0}, ValueError, "positive int or 'all', not 0"),
    "rings -1": (grid, {"rings": -1}, ValueError, "positive int or 'all', not -1"),
    "rings word": (grid, {"rings": "every"}, ValueError, "positive int or 'all', not 'every'"),
    "rings float": (grid, {"rings": 1.5}, TypeError, "not float"),
    "rings bool": (grid, {"rings": True}, TypeError, "not bool"),
    "threshold 256": (grid, {"alpha_threshold": 256}, ValueError, "0 to 255 for uint8 pixels, not 256"),
    "threshold 65536": (lambda: grid(np.uint16), {"alpha_threshold": 65536}, ValueError, "0 to 65535 for uint16"),
    "threshold -1": (grid, {"alpha_threshold": -1}, ValueError, "not -1"),
    "threshold text": (grid, {"alpha_threshold": "1"}, TypeError, "must be an int, not str"),
    "side refused": (lambda: np.zeros((1, 1_000_001, 4), np.uint8), {}, ValueError, "more than 268435456 pixels"),
    "more than max_pixels": (grid, {"max_pixels": 15}, ValueError, "refuses the pixels: .* more than 15 pixels"),
    "max_pixels 0": (grid, {"max_pixels": 0}, ValueError, "positive int, not 0"),
    "max_pixels float": (grid, {"max_pixels": 16.0}, TypeError, "max_pixels must be an int, not float"),
}


@pytest.mark.parametrize("make, keywords, error, message", ERRORS.values(), ids=ERRORS.keys())
def test_errors_say_what_is_wrong_and_change_nothing(make, keywords, error, message):
    pixels = make()
    before = np.array(pixels, copy=True)
    with pytest.raises(error, match=message):
        pngbleed.bleed(pixels, **keywords)
    assert np.array_equal(np.array(pixels), before)


def test_max_pixels_is_a_limit_the_image_may_reach(c_library):
    pixels = grid()
    _, expected = c_library.bleed(pixels)
    assert pngbleed.bleed(pixels, max_pixels=16) is True
    assert np.array_equal(pixels, expected)
    assert pngbleed.bleed(grid(), max_pixels=2**80) is True


def test_out_of_memory_is_memory_error_and_changes_nothing():
    # In a child whose address space is capped just above what it holds
    # once the pixels are made, so that the bleed's own buffers do not fit.
    script = r"""
import resource, numpy as np, pngbleed
pixels = np.zeros((2048, 2048, 4), np.uint8)
pixels[1000, 1000] = (200, 100, 50, 255)
before = pixels.copy()
with open("/proc/self/statm") as statm:
    size = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (8 << 20), resource.RLIM_INFINITY))
try:
    pngbleed.bleed(pixels, rings="all")
    print("bled")
except MemoryError:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    print("MemoryError", "unchanged" if (pixels == before).all() else "changed")
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert run.stdout.split() == ["MemoryError", "unchanged"], run.stdout + run.stderr
