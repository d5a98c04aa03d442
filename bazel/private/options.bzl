"""The bleed options shared by the rules, and their command-line form."""

# The program's default tool: the repository pngbleed_tool creates.
DEFAULT_TOOL = "@pngbleed_tool//:pngbleed"

def tool_attribute(cfg):
    # A label, so that the program is an input of every action and reaches a
    # remote worker with the texture: "exec" for the build's actions,
    # "target" for a test, which runs where the target's programs run.
    return attr.label(
        default = Label(DEFAULT_TOOL),
        executable = True,
        cfg = cfg,
        allow_single_file = True,
        doc = "The static pngbleed program (a pngbleed_tool repository).",
    )

def bleed_attributes():
    return {
        "rings": attr.int(
            default = 1,
            doc = "Rings of transparent pixels to colour; -1 colours every reachable one.",
        ),
        "alpha_threshold": attr.int(
            default = 0,
            doc = "Pixels whose alpha is at most this (0 to 255) count as transparent.",
        ),
    }

def bleed_arguments(ctx):
    """The options every action passes, spelt out so none comes from a default."""
    rings = ctx.attr.rings
    if rings == 0 or rings < -1:
        fail("rings must be 1 or more, or -1 for all, not %d" % rings)
    threshold = ctx.attr.alpha_threshold
    if threshold < 0 or threshold > 255:
        fail("alpha_threshold must be 0 to 255, not %d" % threshold)
    return [
        "--rings",
        "all" if rings == -1 else str(rings),
        "--alpha-threshold",
        str(threshold),
    ]
