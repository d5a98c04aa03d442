"""What the tests of the installed Python module share: the C library and the
program of this build, to compare with, and pixel fixtures."""

import ctypes
import os

import numpy as np
import pytest

PROGRAM = os.environ.get("PNGBLEED_PROGRAM", "")
LIBRARY = os.environ.get("PNGBLEED_LIBRARY", "")
SOURCE_DIR = os.environ.get("PNGBLEED_SOURCE_DIR", "")


class Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("rings", ctypes.c_int), ("alpha_threshold", ctypes.c_uint)]


class CLibrary:
    """The build's shared C library through ctypes: the bleed the module must equal."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        for name in ("pngbleed_bleed_rgba8", "pngbleed_bleed_rgba16"):
            function = getattr(self.lib, name)
            function.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_size_t,
                                 ctypes.POINTER(Options)]
            function.restype = ctypes.c_int
        self.lib.pngbleed_version.restype = ctypes.c_char_p

    def bleed(self, pixels, rings=1, alpha_threshold=0):
        """The C call on a C-ordered copy: (result, bled copy)."""
        copy = np.ascontiguousarray(pixels).copy()
        options = Options()
        self.lib.pngbleed_options_init(ctypes.byref(options))
        options.rings = -1 if rings == "all" else rings
        options.alpha_threshold = alpha_threshold
        function = self.lib.pngbleed_bleed_rgba16 if copy.dtype == np.uint16 else self.lib.pngbleed_bleed_rgba8
        height, width = copy.shape[:2]
        result = function(copy.ctypes.data, width, height, copy.strides[0], ctypes.byref(options))
        return result, copy


@pytest.fixture(scope="session")
def c_library():
    assert LIBRARY, "PNGBLEED_LIBRARY names the build's libpngbleed.so"
    return CLibrary(LIBRARY)


@pytest.fixture(scope="session")
def program():
    assert PROGRAM and os.access(PROGRAM, os.X_OK), "PNGBLEED_PROGRAM names the build's pngbleed"
    return PROGRAM


def sprite_pixels(height, width, dtype=np.uint8, seed=1):
    """Blobs of visible pixels, some half transparent, in a field of hidden
    ones whose colour is noise: every ring and threshold changes something."""
    rng = np.random.default_rng(seed)
    top = np.iinfo(dtype).max
    pixels = rng.integers(0, top, size=(height, width, 4), dtype=dtype, endpoint=True)
    alpha = np.zeros((height, width), dtype=dtype)
    visible = rng.random((height, width)) < 0.08
    alpha[visible] = top
    faint = rng.random((height, width)) < 0.1
    alpha[faint] = rng.integers(1, top // 4, size=int(faint.sum()), dtype=dtype)
    pixels[..., 3] = alpha
    return pixels
