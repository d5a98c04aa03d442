"""Calls that succeed and calls that fail leave no memory behind."""

import resource
import tempfile
from pathlib import Path

import numpy as np
import pytest

import pngbleed
from PIL import Image

from conftest import sprite_pixels


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def test_ten_thousand_calls_grow_resident_memory_by_less_than_a_mebibyte():
    pixels8 = sprite_pixels(16, 16)
    pixels16 = sprite_pixels(16, 16, np.uint16)
    read_only = pixels8.copy()
    read_only.flags.writeable = False
    wrong_shape = np.zeros((4, 4, 3), np.uint8)
    with tempfile.TemporaryDirectory() as folder:
        text = Path(folder) / "text.png"
        text.write_text("not pixels")
        output = Path(folder) / "out.png"
        coin = Path(folder) / "coin.png"
        Image.fromarray(sprite_pixels(6, 6), "RGBA").save(coin)

        def expect(error, call, *arguments, **keywords):
            with pytest.raises(error):
                call(*arguments, **keywords)

        calls = [
            lambda: pngbleed.bleed(pixels8, rings="all"),
            lambda: pngbleed.bleed(pixels16, rings=2, alpha_threshold=300),
            lambda: pngbleed.bleed(pixels8[2:10, 3:12]),
            lambda: expect(TypeError, pngbleed.bleed, read_only),
            lambda: expect(ValueError, pngbleed.bleed, wrong_shape),
            lambda: expect(ValueError, pngbleed.bleed, pixels8, rings=0),
            lambda: expect(TypeError, pngbleed.bleed, pixels8, alpha_threshold="x"),
            lambda: expect(pngbleed.LoadError, pngbleed.bleed_file, text, output),
            lambda: expect(pngbleed.SaveError, pngbleed.bleed_file, coin, folder),
        ]

        def run(rounds):
            for index in range(rounds):
                if index % 50 == 0:
                    # A file written in full, synced and renamed: the slowest call, so the rarest.
                    pngbleed.bleed_file(coin, output, rings=2)
                else:
                    calls[index % len(calls)]()

        run(2000)  # warm-up: allocator pools, exception and path caches
        before = resident_bytes()
        run(10_000)
        grown = resident_bytes() - before
    assert grown < 1 << 20, f"resident memory grew by {grown} bytes"
