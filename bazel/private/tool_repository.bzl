"""pngbleed_tool: a repository holding a pngbleed program built elsewhere.

The program is built once, by the project's CMake build; Bazel imports the
static file instead of building the C++ sources a second time.
"""

def _absolute(repository_ctx, path):
    if path.startswith("/"):
        return repository_ctx.path(path)

    # Relative to the main workspace: the folder of a label at its root,
    # which needs the root package (a BUILD file there). get_child takes
    # one name in Bazel 4, so the path is joined as text.
    workspace = repository_ctx.path(Label("@//:WORKSPACE")).dirname
    return repository_ctx.path("%s/%s" % (workspace, path))

def _find_program(repository_ctx, path):
    given = _absolute(repository_ctx, path)
    if not given.exists:
        fail("pngbleed_tool: %s does not exist" % given)
    candidates = [given.get_child("bin").get_child("pngbleed"), given.get_child("pngbleed"), given]
    for candidate in candidates:
        # test -f: Bazel 4 has no way to tell a file from a folder.
        if repository_ctx.execute(["test", "-f", str(candidate), "-a", "-x", str(candidate)]).return_code == 0:
            return candidate
    fail("pngbleed_tool: no pngbleed program in %s (looked for bin/pngbleed and pngbleed)" % given)

def _pngbleed_tool_impl(repository_ctx):
    program = _find_program(repository_ctx, repository_ctx.attr.path)

    # A link, so that a program built again is seen at the next build: the
    # actions are keyed on its bytes, and the new program re-runs them.
    repository_ctx.symlink(program, "pngbleed")
    result = repository_ctx.execute(["./pngbleed", "--version"])
    if result.return_code != 0:
        fail("pngbleed_tool: %s does not run: %s" % (program, result.stderr))
    repository_ctx.file("BUILD", """\
# The pngbleed program imported from {program}
# {version}
exports_files(["pngbleed"])
""".format(program = program, version = result.stdout.strip().replace("\n", "\n# ")))

pngbleed_tool = repository_rule(
    implementation = _pngbleed_tool_impl,
    attrs = {
        "path": attr.string(
            mandatory = True,
            doc = "An install prefix (PREFIX/bin/pngbleed), a build folder or the program itself; " +
                  "relative to the workspace, whose root then needs a BUILD file.",
        ),
    },
    local = True,
    doc = "Imports a pngbleed program, static on Linux, as @NAME//:pngbleed.",
)
