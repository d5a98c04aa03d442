/* The module's functions. */
#ifndef PNGBLEED_PYTHON_BLEED_CALLS_H
#define PNGBLEED_PYTHON_BLEED_CALLS_H

#include <Python.h>

/* Both return a new reference, or NULL with a Python exception set. */
PyObject *bleed_pixels(PyObject *module, PyObject *args, PyObject *keywords);
PyObject *bleed_file(PyObject *module, PyObject *args, PyObject *keywords);

#endif
