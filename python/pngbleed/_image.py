"""bleed_image: the bleed of a PIL image, in plain Python over bleed()."""

from ._pngbleed import bleed

# Modes whose colour is multiplied by alpha: a fully transparent pixel holds
# no colour to keep, so bleeding them would mean nothing.
_PREMULTIPLIED_MODES = ("RGBa", "La")


def bleed_image(image, *, rings=1, alpha_threshold=0):
    """Returns a bled copy of a PIL image; the image itself is left as it is.

    RGBA and LA images are bled and keep their mode and info. P and PA
    images, and any image with a transparency key (image.info["transparency"]),
    are converted to RGBA, bled and returned as RGBA. Images in the
    premultiplied modes RGBa and La raise ValueError: their hidden pixels
    have no colour to keep. Images of other modes (no alpha, no transparency
    key) come back as unchanged copies.

    PIL holds RGBA and LA at 8 bits a sample: bleed a 16-bit image as a numpy
    array of uint16 with bleed() instead.

    rings and alpha_threshold (0 to 255) are those of bleed(). PIL itself is
    imported only when this is called, by the image's own methods.
    """
    mode = image.mode
    if mode in _PREMULTIPLIED_MODES:
        raise ValueError(f"bleed_image: mode {mode} is premultiplied: its hidden pixels have no colour to keep")
    if mode in ("P", "PA") or "transparency" in image.info:
        image = image.convert("RGBA")
        mode = "RGBA"
    if mode not in ("RGBA", "LA"):
        return image.copy()

    width, height = image.size
    samples = bytearray(image.tobytes("raw", "RGBA") if mode == "RGBA" else image.convert("RGBA").tobytes())
    bleed(memoryview(samples).cast("B", (height, width, 4)), rings=rings, alpha_threshold=alpha_threshold)
    if mode == "LA":
        # Grey was spread into R, G and B, so each bled pixel holds it three times.
        grey_alpha = bytearray(2 * width * height)
        grey_alpha[0::2] = samples[0::4]
        grey_alpha[1::2] = samples[3::4]
        samples = grey_alpha
    result = image.copy()
    result.frombytes(bytes(samples), "raw", mode)
    return result
