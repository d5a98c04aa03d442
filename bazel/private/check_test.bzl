"""pngbleed_check_test: fails while a texture is not bled."""

load(":options.bzl", "bleed_arguments", "bleed_attributes", "tool_attribute")

def _shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"

def _pngbleed_check_test_impl(ctx):
    tool = ctx.executable.tool

    # The test runs in its runfiles folder, where short paths name the files
    # (those of other repositories as ../repository/path).
    command = [tool.short_path, "--check"] + bleed_arguments(ctx) + ["--"]
    command += [src.short_path for src in ctx.files.srcs]
    script = ctx.actions.declare_file(ctx.label.name + ".sh")
    ctx.actions.write(
        output = script,
        content = "#!/bin/sh\nexec " + " ".join([_shell_quote(word) for word in command]) + "\n",
        is_executable = True,
    )
    runfiles = ctx.runfiles(files = [tool] + ctx.files.srcs)
    return [DefaultInfo(executable = script, runfiles = runfiles)]

_attributes = dict(bleed_attributes())
_attributes.update({
    "srcs": attr.label_list(
        allow_files = True,
        doc = "The textures that must be bled (sources, or a pngbleed_textures target).",
    ),
    "tool": tool_attribute("target"),
})

pngbleed_check_test = rule(
    implementation = _pngbleed_check_test_impl,
    attrs = _attributes,
    test = True,
    doc = "Runs pngbleed --check on the sources: fails, naming each, while one is not bled.",
)
