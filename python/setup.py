"""Builds the pngbleed wheel: the extension links the C library's static
archive (which holds the patched libdeflate) and the position-independent
archives of libpng, libjpeg and zlib, with the C++ runtime inside, so that it
needs no library beyond libc and libm. `make wheel` (or the build's python_wheel target) runs it with
the paths below; it is not meant to be run by hand.

PNGBLEED_VERSION         the library's version
PNGBLEED_INCLUDE_DIR     the folder of pngbleed.h
PNGBLEED_STATIC_LIBRARY  libpngbleed.a, built position-independent
PNGBLEED_DEPS            the prefix of scripts/build-python-deps
"""

import os
import shlex

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


def required(name):
    value = os.environ.get(name)
    if not value:
        raise SystemExit(f"setup.py: {name} is not set; build the wheel with `make wheel`")
    return value


class BuildStaticExtension(build_ext):
    """Links with the C++ driver: the library inside is C++, and
    -static-libstdc++ takes its runtime in only when g++ links."""

    def build_extensions(self):
        linker = shlex.split(os.environ.get("CXX", "g++"))
        self.compiler.linker_so = linker + self.compiler.linker_so[1:]
        super().build_extensions()


deps = required("PNGBLEED_DEPS")
archives = [required("PNGBLEED_STATIC_LIBRARY")] + [
    os.path.join(deps, "lib", name) for name in ("libpng16.a", "libjpeg.a", "libz.a")
]
sources = ["module.c", "bleed_calls.c", "bleed_options.c", "library_errors.c", "pixel_buffer.c"]

setup(
    name="pngbleed",
    version=required("PNGBLEED_VERSION"),
    description="Colour bleed for the hidden pixels of RGBA images (numpy arrays, PIL images, PNG files)",
    python_requires=">=3.11",
    packages=["pngbleed"],
    package_data={"pngbleed": ["py.typed", "__init__.pyi"]},
    license_files=["THIRD-PARTY-NOTICES.txt"],
    ext_modules=[
        Extension(
            "pngbleed._pngbleed",
            sources=[os.path.join("src", name) for name in sources],
            include_dirs=[required("PNGBLEED_INCLUDE_DIR")],
            define_macros=[("Py_LIMITED_API", "0x030B0000"), ("PNGBLEED_STATIC", None)],
            py_limited_api=True,
            extra_compile_args=["-Wall", "-Wextra"],
            extra_objects=archives,
            extra_link_args=[
                "-static-libstdc++",
                "-static-libgcc",
                "-pthread",
                "-Wl,-z,text",
                "-Wl,--strip-all",
                "-Wl,--exclude-libs,ALL",
                "-Wl,--version-script=" + os.path.abspath("src/exports.map"),
                "-lm",
            ],
            depends=[os.path.join("src", "exports.map")],
        )
    ],
    cmdclass={"build_ext": BuildStaticExtension},
    options={"bdist_wheel": {"py_limited_api": "cp311"}},
)
