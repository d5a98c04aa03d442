/*
 * Turns the library's negative results into Python exceptions. library_errors_create must have
 * succeeded before a load or save error is raised, since the two class pointers are NULL until
 * then. The raising functions return NULL, so a caller can set the exception and leave in one
 * return statement.
 */
#include "library_errors.h"

#include <stdint.h>
#include <string.h>

#include "pngbleed.h"

/* Owned references, kept in globals that the whole process shares. */
PyObject *pngbleed_load_error;
PyObject *pngbleed_save_error;

int library_errors_create(void) {
    PyObject *errors = PyImport_ImportModule("pngbleed._errors");
    if (!errors) return -1;
    pngbleed_load_error = PyObject_GetAttrString(errors, "LoadError");
    pngbleed_save_error = PyObject_GetAttrString(errors, "SaveError");
    Py_DECREF(errors);
    return pngbleed_load_error && pngbleed_save_error ? 0 : -1;
}

/* type(None, reason, path): filename and strerror set, printed as the
 * program prints them, "PATH: REASON". */
static PyObject *raise_file_error(PyObject *type, PyObject *path, const char *reason) {
    /* Decoded as Python decodes file names, so bytes that are not valid in the file system's
       encoding still survive in filename. */
    PyObject *name = PyUnicode_DecodeFSDefaultAndSize(PyBytes_AsString(path), PyBytes_Size(path));
    /* "replace" keeps a reason that is not valid UTF-8 from hiding the real error behind a
       decoding error. */
    PyObject *text = PyUnicode_DecodeUTF8(reason, (Py_ssize_t)strlen(reason), "replace");
    /* If a step fails, its own exception is left set and NULL is still returned. */
    PyObject *error = name && text ? PyObject_CallFunction(type, "OOO", Py_None, text, name) : NULL;
    if (error) PyErr_SetObject(type, error);
    Py_XDECREF(error);
    Py_XDECREF(text);
    Py_XDECREF(name);
    return NULL;
}

/* A max_pixels of UINT64_MAX is reported as 536870911, the limit that really applied. */
PyObject *library_errors_raise_refused_pixels(uint64_t max_pixels) {
    /* The library takes a larger limit as its largest. */
    const unsigned long long applied = max_pixels < 536870911u ? max_pixels : 536870911u;
    PyErr_Format(PyExc_ValueError, "the library refuses the pixels: %s (a side above 1,000,000, or more than %llu "
                                   "pixels)",
                 pngbleed_error_text(PNGBLEED_ERROR_ARGUMENT), applied);
    return NULL;
}

/* Load and save codes need a path and a reason that are not NULL. The argument code uses the
   reason only when there is a path. */
PyObject *library_errors_raise(int code, PyObject *path, const char *reason) {
    switch (code) {
    case PNGBLEED_ERROR_NO_MEMORY:
        return PyErr_NoMemory();
    case PNGBLEED_ERROR_LOAD:
        return raise_file_error(pngbleed_load_error, path, reason);
    case PNGBLEED_ERROR_SAVE:
        return raise_file_error(pngbleed_save_error, path, reason);
    case PNGBLEED_ERROR_ARGUMENT:
        if (path) {
            PyErr_Format(PyExc_ValueError, "%s: %s", PyBytes_AsString(path), reason);
            return NULL;
        }
        return library_errors_raise_refused_pixels(268435456u); /* the options' default */
    default:
        PyErr_Format(PyExc_RuntimeError, "pngbleed: %s", pngbleed_error_text(code));
        return NULL;
    }
}
