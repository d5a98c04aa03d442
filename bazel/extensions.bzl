"""The pngbleed_tool repository for a workspace that uses MODULE.bazel.

Bazel 4 cannot load a module extension, so WORKSPACE builds never load this
file; they call pngbleed_tool from defs.bzl instead. In the root module:

    bazel_dep(name = "pngbleed_rules", version = "1.1.0")
    local_path_override(module_name = "pngbleed_rules", path = "third_party/pngbleed/bazel")
    pngbleed = use_extension("@pngbleed_rules//:extensions.bzl", "pngbleed")
    pngbleed.program(path = "/opt/pngbleed")
"""

load("//private:tool_repository.bzl", "pngbleed_tool")

_program = tag_class(attrs = {
    "path": attr.string(
        mandatory = True,
        doc = "An install prefix, a build folder or the program; relative to the root module.",
    ),
})

def _pngbleed_impl(module_ctx):
    paths = [tag.path for module in module_ctx.modules for tag in module.tags.program]
    if len(paths) != 1:
        fail("pngbleed.program(path = ...) must be given once, in the root module; found %d" % len(paths))
    path = paths[0]
    if not path.startswith("/"):
        path = "%s/%s" % (module_ctx.path(Label("@//:MODULE.bazel")).dirname, path)
    pngbleed_tool(name = "pngbleed_tool", path = path)

pngbleed = module_extension(
    implementation = _pngbleed_impl,
    tag_classes = {"program": _program},
)
