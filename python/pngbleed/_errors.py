"""The errors bleed_file raises: OSErrors whose filename names the file and
whose strerror gives the reason the pngbleed program prints for it."""


class Error(OSError):
    """A file the bleed could not read or write; filename and strerror say which and why."""

    __module__ = "pngbleed"

    def __str__(self):
        if self.filename is not None and self.errno is None:
            # As the program prints it: "PATH: REASON".
            return f"{self.filename}: {self.strerror}"
        return super().__str__()


class LoadError(Error):
    """The source cannot be read, or is not a PNG, TGA, JPEG or BMP image."""

    __module__ = "pngbleed"


class SaveError(Error):
    """The output cannot be written; a file it would replace is as it was."""

    __module__ = "pngbleed"
