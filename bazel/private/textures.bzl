"""pngbleed_textures: one bleed action per texture."""

load(":options.bzl", "bleed_arguments", "bleed_attributes", "tool_attribute")

def _relative_path(ctx, src):
    """The source's path below the target's package, less strip_prefix.

    A source of another package keeps its path below its repository's root.
    """
    path = src.short_path
    if path.startswith("../"):
        # A file of another repository: "../repository/path".
        path = path.split("/", 2)[2]
    package = ctx.label.package
    if package and path.startswith(package + "/"):
        path = path[len(package) + 1:]
    prefix = ctx.attr.strip_prefix.strip("/")
    if prefix:
        if not path.startswith(prefix + "/"):
            fail("%s is not below strip_prefix \"%s\"" % (src.short_path, ctx.attr.strip_prefix))
        path = path[len(prefix) + 1:]
    return path

def _pngbleed_textures_impl(ctx):
    tool = ctx.executable.tool
    options = ["-q"] + bleed_arguments(ctx) + ["--compression", ctx.attr.compression]
    outputs = []
    seen = {}
    for src in ctx.files.srcs:
        path = _relative_path(ctx, src)
        if path in seen:
            fail("%s and %s would both be written to %s" % (seen[path], src.short_path, path))
        seen[path] = src.short_path
        output = ctx.actions.declare_file(ctx.label.name + "/" + path)
        ctx.actions.run(
            executable = tool,
            arguments = options + [src.path, output.path],
            inputs = [src],
            outputs = [output],
            mnemonic = "PngBleed",
            progress_message = "Bleeding texture %s" % src.short_path,
        )
        outputs.append(output)
    return [DefaultInfo(files = depset(outputs))]

_attributes = dict(bleed_attributes())
_attributes.update({
    "srcs": attr.label_list(
        allow_files = True,
        doc = "The textures: PNG, TGA, JPEG or BMP data, each written as a PNG.",
    ),
    "compression": attr.string(
        default = "default",
        values = ["default", "fast", "smallest"],
        doc = "How the images are encoded: pngbleed's --compression.",
    ),
    "strip_prefix": attr.string(
        doc = "A folder, below the package, left out of the outputs' paths.",
    ),
    "tool": tool_attribute("exec"),
})

pngbleed_textures = rule(
    implementation = _pngbleed_textures_impl,
    attrs = _attributes,
    doc = """Bleeds each source into <name>/<its path below the package, less strip_prefix>.

One action per texture (mnemonic PngBleed), so that a change re-bleeds only
that texture and a farm runs them all at once. The outputs are the target's
files, for rules that pack or archive them.""",
)
