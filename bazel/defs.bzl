"""Bazel rules that bleed PNG textures with the pngbleed program.

WORKSPACE use:

    local_repository(name = "pngbleed_rules", path = "third_party/pngbleed/bazel")
    load("@pngbleed_rules//:defs.bzl", "pngbleed_tool")
    pngbleed_tool(name = "pngbleed_tool", path = "/opt/pngbleed")

and in a BUILD file:

    load("@pngbleed_rules//:defs.bzl", "pngbleed_textures")
    pngbleed_textures(name = "textures", srcs = glob(["art/**/*.png"]), strip_prefix = "art")
"""

load("//private:check_test.bzl", _pngbleed_check_test = "pngbleed_check_test")
load("//private:textures.bzl", _pngbleed_textures = "pngbleed_textures")
load("//private:tool_repository.bzl", _pngbleed_tool = "pngbleed_tool")

pngbleed_textures = _pngbleed_textures
pngbleed_check_test = _pngbleed_check_test
pngbleed_tool = _pngbleed_tool
