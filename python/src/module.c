/* pngbleed._pngbleed: the C library's bleed for Python, on the limited API
 * so that one build serves CPython 3.11 and every later version. */
#include <Python.h>

#include "bleed_calls.h"
#include "library_errors.h"
#include "pngbleed.h"

/* The first line and the "--" after it are parsed by CPython into the signature that help() and
   inspect show. It is plain text, so its names and defaults must be kept in step with the parsing
   in bleed_pixels by hand. */
PyDoc_STRVAR(bleed_doc,
"bleed(pixels, *, rings=1, alpha_threshold=0, max_pixels=268435456)\n--\n\n"
"Bleeds pixels in place; True when a pixel changed.\n\n"
"pixels is any writable buffer of shape (height, width, 4), R, G, B, A\n"
"samples of uint8 or uint16 in the machine's byte order: a numpy array, a\n"
"memoryview with format and shape. Rows may lie apart by any stride of at\n"
"least a row's bytes as long as each row's pixels are contiguous, so a view\n"
"of part of an atlas is bled where it lies and nothing outside it changes.\n"
"Nothing is copied.\n\n"
"A pixel is hidden when its alpha is at most alpha_threshold (in the\n"
"samples' own units). Hidden pixels take colour ring by ring from their\n"
"visible neighbours along rows and columns; rings is a positive int or\n"
"'all'. Alpha and visible pixels never change. An image of more than\n"
"max_pixels pixels is refused.\n\n"
"Raises TypeError (not a buffer, read-only, other items than uint8 and\n"
"uint16) or ValueError (shape, layout, byte order, alignment, a size the\n"
"library refuses, options out of range), MemoryError; the pixels are then\n"
"as they were. Other threads run while the bleed does.");

/* The signature line follows the same form, here matching the keywords parsed in bleed_file. */
PyDoc_STRVAR(bleed_file_doc,
"bleed_file(source, output, *, rings=1, alpha_threshold=0, max_pixels=268435456)\n--\n\n"
"Writes to output what `pngbleed --rings N source output` writes, byte for\n"
"byte; True when the bleed changed a pixel (the file is written either way).\n\n"
"source and output are str or os.PathLike paths; the output's folder must\n"
"exist. alpha_threshold is 0 to 255, as the program's --alpha-threshold;\n"
"a file that declares more than max_pixels pixels is refused before its\n"
"pixels are read, as with the program's --max-pixels.\n"
"Raises LoadError or SaveError (both pngbleed.Error, an OSError) with the\n"
"path in filename and the program's reason in strerror; an output file is\n"
"replaced only by a complete one.");

/* The functions take three arguments where PyCFunction has two, so the cast goes through a plain
   function pointer to keep compilers from warning. METH_KEYWORDS is what makes the interpreter
   pass the third; dropping it would call them with too few. The entry of NULLs ends the table. */
static PyMethodDef module_functions[] = {
    {"bleed", (PyCFunction)(void (*)(void))bleed_pixels, METH_VARARGS | METH_KEYWORDS, bleed_doc},
    {"bleed_file", (PyCFunction)(void (*)(void))bleed_file, METH_VARARGS | METH_KEYWORDS, bleed_file_doc},
    {NULL, NULL, 0, NULL},
};

/* The -1 says that the module keeps its state in C globals, here the exception classes, and so
   does not support sub-interpreters. */
static struct PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "pngbleed._pngbleed", "The C library's colour bleed.", -1, module_functions,
    NULL, NULL, NULL, NULL,
};

/* The name must be PyInit_ followed by the last part of the module's import name, or the import
   does not find it. */
PyMODINIT_FUNC PyInit__pngbleed(void) {
    PyObject *module = PyModule_Create(&module_definition);
    if (!module) return NULL;
    /* The exception classes are loaded before the module is handed out, so its functions cannot
       run without them. A failure in either step drops the half-built module and leaves the
       exception set for the import to report. */
    if (library_errors_create() != 0 ||
        PyModule_AddStringConstant(module, "__version__", pngbleed_version()) != 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
