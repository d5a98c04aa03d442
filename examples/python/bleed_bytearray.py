import ctypes, sys

lib = ctypes.CDLL("pngbleed.dll" if sys.platform == "win32" else "libpngbleed.so.1")

class Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("rings", ctypes.c_int), ("alpha_threshold", ctypes.c_uint)]

lib.pngbleed_bleed_rgba8.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                     ctypes.c_size_t, ctypes.POINTER(Options)]
options = Options()
lib.pngbleed_options_init(ctypes.byref(options))
options.rings = -1  # PNGBLEED_ALL_RINGS

# R, G, B, A: red, then two fully transparent pixels
pixels = bytearray([255, 0, 0, 255, 9, 9, 9, 0, 9, 9, 9, 0])
buffer = (ctypes.c_uint8 * len(pixels)).from_buffer(pixels)
changed = lib.pngbleed_bleed_rgba8(buffer, 3, 1, len(pixels), ctypes.byref(options))
print(changed, list(pixels))
