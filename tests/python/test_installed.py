"""The module runs from the wheel installed in a fresh virtual environment,
and its extension carries everything it needs inside."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pngbleed
from pngbleed import _pngbleed

# The C and C++ runtime every Linux has, and the dynamic loader that serves
# thread-local storage to a shared object.
RUNTIME_LIBRARIES = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2"}


def test_module_is_the_one_installed_in_the_environment():
    venv = Path(os.environ["PNGBLEED_VENV"]).resolve()
    assert Path(sys.prefix).resolve() == venv
    for module in (pngbleed, _pngbleed):
        assert Path(module.__file__).resolve().is_relative_to(venv), module.__file__
    package = Path(pngbleed.__file__).parent
    assert (package / "py.typed").is_file() and (package / "__init__.pyi").is_file()
    assert Path(_pngbleed.__file__).name == "_pngbleed.abi3.so"


def test_version_is_the_library_version(c_library):
    assert pngbleed.__version__ == os.environ["PNGBLEED_VERSION_TEXT"]
    assert pngbleed.__version__ == c_library.lib.pngbleed_version().decode()


def test_extension_needs_only_the_runtime():
    dynamic = subprocess.run(["readelf", "-d", _pngbleed.__file__], check=True, capture_output=True, text=True).stdout
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic))
    assert needed and needed <= RUNTIME_LIBRARIES, needed
    assert "TEXTREL" not in dynamic


def test_extension_exports_only_its_entry():
    exported = subprocess.run(["nm", "-D", "--defined-only", _pngbleed.__file__], check=True, capture_output=True,
                              text=True).stdout.split("\n")
    names = [line.split()[-1] for line in exported if line.strip()]
    assert names == ["PyInit__pngbleed"]
