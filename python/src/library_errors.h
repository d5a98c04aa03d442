/* The module's exceptions and the Python error for each negative result of
 * the C library. */
#ifndef PNGBLEED_PYTHON_LIBRARY_ERRORS_H
#define PNGBLEED_PYTHON_LIBRARY_ERRORS_H

#include <Python.h>
#include <stdint.h>

/* pngbleed.LoadError and SaveError (pngbleed.Error, an OSError), from
 * pngbleed._errors, taken once when the module is imported. */
extern PyObject *pngbleed_load_error;
extern PyObject *pngbleed_save_error;

int library_errors_create(void);

/* Sets the exception for a negative code and returns NULL. path (bytes,
 * may be NULL) and reason come with the file errors. */
PyObject *library_errors_raise(int code, PyObject *path, const char *reason);

/* ValueError for pixels the library refuses under the limit max_pixels;
 * NULL. */
PyObject *library_errors_raise_refused_pixels(uint64_t max_pixels);

#endif
