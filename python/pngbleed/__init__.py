"""Colour for the hidden pixels of RGBA images, so that filtering, scaling
and mipmapping blend the colour of a sprite's edge instead of the black under
its transparent pixels.

bleed() bleeds a numpy array (or any writable buffer) in place, bleed_file()
writes what the pngbleed program writes for one file, and bleed_image()
returns a bled copy of a PIL image.
"""

from ._errors import Error, LoadError, SaveError
from ._pngbleed import __version__, bleed, bleed_file
from ._image import bleed_image

__all__ = ["Error", "LoadError", "SaveError", "__version__", "bleed", "bleed_file", "bleed_image"]
