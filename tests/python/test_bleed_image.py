"""pngbleed.bleed_image: a bled copy of a PIL image."""

import numpy as np
import pytest
from PIL import Image

import pngbleed
from conftest import sprite_pixels


def bled(pixels, **keywords):
    pixels = pixels.copy()
    pngbleed.bleed(pixels, **keywords)
    return pixels


@pytest.mark.parametrize("keywords", [{}, {"rings": "all", "alpha_threshold": 50}])
def test_rgba_gives_the_pixels_bleed_gives(keywords):
    pixels = sprite_pixels(20, 30)
    image = Image.fromarray(pixels, "RGBA")
    image.info["note"] = "kept"
    result = pngbleed.bleed_image(image, **keywords)
    assert result.mode == "RGBA" and result.info["note"] == "kept"
    np.testing.assert_array_equal(np.asarray(result), bled(pixels, **keywords))
    np.testing.assert_array_equal(np.asarray(image), pixels)


def test_la_gives_the_pixels_bleed_gives_grey_as_rgba():
    rgba = sprite_pixels(20, 30)
    rgba[..., 1] = rgba[..., 2] = rgba[..., 0]
    image = Image.fromarray(rgba[..., [0, 3]].copy(), "LA")
    result = pngbleed.bleed_image(image, rings=2)
    assert result.mode == "LA"
    np.testing.assert_array_equal(np.asarray(result), bled(rgba, rings=2)[..., [0, 3]])


def test_palette_and_transparency_keys_become_rgba():
    pixels = sprite_pixels(10, 10)
    pixels[..., 3] = np.where(pixels[..., 3] == 255, 255, 0)
    rgba = Image.fromarray(pixels, "RGBA")
    keyed = Image.fromarray(pixels[..., :3].copy(), "RGB")
    keyed.info["transparency"] = tuple(int(v) for v in pixels[0, 0, :3])
    for image in (rgba.convert("P"), rgba.convert("PA"), keyed):
        result = pngbleed.bleed_image(image)
        assert result.mode == "RGBA" and "transparency" not in result.info
        np.testing.assert_array_equal(np.asarray(result), bled(np.asarray(image.convert("RGBA"))))


@pytest.mark.parametrize("mode", ["RGBa", "La"])
def test_premultiplied_modes_are_refused(mode):
    with pytest.raises(ValueError, match=f"mode {mode} is premultiplied"):
        pngbleed.bleed_image(Image.new(mode, (4, 4)))


@pytest.mark.parametrize("mode", ["RGB", "L", "I;16", "CMYK"])
def test_modes_without_alpha_come_back_as_unchanged_copies(mode):
    image = Image.new(mode, (6, 5), 7 if mode in ("L", "I;16") else None)
    result = pngbleed.bleed_image(image)
    assert result is not image and result.mode == mode and result.tobytes() == image.tobytes()
