"""pngbleed.bleed_file: the program's bytes, and its reasons when a file fails."""

import os
import subprocess
from pathlib import Path

import pytest

import pngbleed

SPRITES = Path(os.environ.get("PNGBLEED_SOURCE_DIR", "")) / "examples" / "sprites"
SUITE = Path(os.environ.get("PNGBLEED_CORPUS_DIR", "")) / "pngsuite"

# (source, rings, alpha threshold): 8-bit sprites, 16-bit RGBA, grey with
# alpha, a palette with transparency, an RGB image with a transparent colour.
FILES = [
    (SPRITES / "coin.png", 1, 0),
    (SPRITES / "gem.png", "all", 0),
    (SPRITES / "ring.png", 3, 130),
    (SUITE / "basn6a16.png", 2, 0),
    (SUITE / "basn4a08.png", "all", 60),
    (SUITE / "tbrn2c08.png", 1, 0),
    (SUITE / "tp1n3p08.png", "all", 0),
]


def run_program(program, *arguments):
    return subprocess.run([program, *map(str, arguments)], capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("source, rings, threshold", FILES, ids=[f"{f[0].name}-{f[1]}-{f[2]}" for f in FILES])
def test_bleed_file_writes_the_programs_bytes(program, tmp_path, source, rings, threshold):
    assert source.is_file(), source
    by_program = tmp_path / "program.png"
    run = run_program(program, "--rings", rings, "--alpha-threshold", threshold, source, by_program)
    assert run.returncode == 0, run.stderr
    by_module = tmp_path / "module.png"
    changed = pngbleed.bleed_file(source, str(by_module), rings=rings, alpha_threshold=threshold)
    assert by_module.read_bytes() == by_program.read_bytes()
    # The program copies a PNG whose pixels the bleed leaves as they are.
    assert changed == (by_program.read_bytes() != source.read_bytes())
    if rings == "all":  # bled through and through: a second bleed changes nothing
        assert pngbleed.bleed_file(by_module, tmp_path / "again.png", rings="all", alpha_threshold=threshold) is False


def test_file_errors_carry_the_path_and_the_programs_reason(program, tmp_path):
    text = tmp_path / "notes.png"
    text.write_text("not pixels")
    missing = tmp_path / "missing.png"
    good = SPRITES / "coin.png"
    existing = tmp_path / "existing.png"
    existing.write_bytes(b"kept")
    # (source, output, error, the path it names, its reason)
    cases = [
        (text, existing, pngbleed.LoadError, text, "not a PNG, TGA, JPEG or BMP image"),
        (missing, existing, pngbleed.LoadError, missing, "No such file or directory"),
        (good, tmp_path, pngbleed.SaveError, tmp_path, "cannot save: is a folder"),
        (good, tmp_path / "no folder" / "out.png", pngbleed.SaveError, tmp_path / "no folder" / "out.png",
         "cannot save: No such file or directory"),
    ]
    for source, output, error, path, reason in cases:
        with pytest.raises(error) as raised:
            pngbleed.bleed_file(source, output)
        assert isinstance(raised.value, pngbleed.Error) and isinstance(raised.value, OSError)
        assert (raised.value.filename, raised.value.strerror) == (str(path), reason)
        assert str(raised.value) == f"{path}: {reason}"
        assert existing.read_bytes() == b"kept"
    # The program names a file it cannot load with the same words.
    for source in (text, missing):
        with pytest.raises(pngbleed.LoadError) as raised:
            pngbleed.bleed_file(source, existing)
        assert f"pngbleed: {raised.value}" in run_program(program, source, tmp_path / "out.png").stderr


def test_a_file_above_max_pixels_is_refused_with_the_programs_reason(program, tmp_path):
    output = tmp_path / "out.png"
    with pytest.raises(pngbleed.LoadError) as raised:
        pngbleed.bleed_file(SPRITES / "coin.png", output, max_pixels=10)
    assert raised.value.strerror.startswith("too large")
    assert f"pngbleed: {raised.value}" in run_program(program, "--max-pixels", 10, SPRITES / "coin.png", output).stderr
    assert not output.exists()


ARGUMENT_ERRORS = [
    ({"rings": 0}, ValueError, "positive int or 'all'"),
    ({"alpha_threshold": 256}, ValueError, "0 to 255 for files, not 256"),
    ({"rings": "1"}, ValueError, "not '1'"),
    ({"max_pixels": -5}, ValueError, "max_pixels must be a positive int, not -5"),
]


@pytest.mark.parametrize("keywords, error, message", ARGUMENT_ERRORS)
def test_options_out_of_range_write_nothing(tmp_path, keywords, error, message):
    output = tmp_path / "out.png"
    with pytest.raises(error, match=message):
        pngbleed.bleed_file(SPRITES / "coin.png", output, **keywords)
    assert not output.exists()


def test_paths_are_str_or_path_like(tmp_path):
    with pytest.raises(ValueError, match="null"):
        pngbleed.bleed_file("coin\0.png", tmp_path / "out.png")
    with pytest.raises(TypeError):
        pngbleed.bleed_file(3, tmp_path / "out.png")
    output = tmp_path / "ünïcode out.png"
    assert pngbleed.bleed_file(str(SPRITES / "coin.png"), output) is True
    assert output.read_bytes().startswith(b"\x89PNG")
