import os
from typing import Any, Literal

from PIL import Image

__version__: str

class Error(OSError): ...
class LoadError(Error): ...
class SaveError(Error): ...

# pixels: any writable buffer of shape (height, width, 4), uint8 or uint16 (a
# numpy array, a memoryview with format and shape).
def bleed(
    pixels: Any, *, rings: int | Literal["all"] = 1, alpha_threshold: int = 0, max_pixels: int = 268435456
) -> bool: ...
def bleed_file(
    source: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    output: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    rings: int | Literal["all"] = 1,
    alpha_threshold: int = 0,
    max_pixels: int = 268435456,
) -> bool: ...
def bleed_image(image: Image.Image, *, rings: int | Literal["all"] = 1, alpha_threshold: int = 0) -> Image.Image: ...
