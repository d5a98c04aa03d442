/*
 * Checks the optional Python arguments and stores them as C numbers in the options. A reader given
 * NULL leaves its field alone, so pngbleed_options_init must have filled the options first. Type
 * is tested before value: the wrong kind of object is a TypeError, a number out of range a
 * ValueError, and in both cases the field is not written.
 */
#include "bleed_options.h"

#include <limits.h>
#include <stdint.h>

int bleed_options_read_rings(PyObject *rings, pngbleed_options *options) {
    if (!rings) return 0;
    if (PyUnicode_Check(rings)) {
        if (PyUnicode_CompareWithASCIIString(rings, "all") == 0) {
            options->rings = PNGBLEED_ALL_RINGS;
            return 0;
        }
        PyErr_Format(PyExc_ValueError, "rings must be a positive int or 'all', not %R", rings);
        return -1;
    }
    /* bool is a subclass of int, so without the second test True would pass as 1 ring. */
    if (!PyLong_Check(rings) || PyBool_Check(rings)) {
        PyObject *type_name = PyType_GetName(Py_TYPE(rings));
        PyErr_Format(PyExc_TypeError, "rings must be a positive int or 'all', not %S", type_name ? type_name : Py_None);
        Py_XDECREF(type_name);
        return -1;
    }
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(rings, &overflow);
    /* An overflow also returns -1 but sets no exception, so only PyErr_Occurred tells a failed
       conversion from a real -1. */
    if (value == -1 && PyErr_Occurred()) return -1;
    /* A huge negative int is refused like 0, while a huge positive one goes on to be clamped. */
    if (overflow < 0 || (overflow == 0 && value < 1)) {
        PyErr_Format(PyExc_ValueError, "rings must be a positive int or 'all', not %R", rings);
        return -1;
    }
    /* More rings than an int holds reach every pixel a side of at most
     * 1,000,000 allows: as many as the library counts. */
    options->rings = (overflow > 0 || value > INT_MAX) ? INT_MAX : (int)value;
    return 0;
}

/* 0 when value is an int (a bool is not), else -1 with TypeError naming the option. */
static int require_int(PyObject *value, const char *name) {
    if (PyLong_Check(value) && !PyBool_Check(value)) return 0;
    PyObject *type_name = PyType_GetName(Py_TYPE(value));
    /* PyType_GetName can fail and give NULL, and %S needs an object, hence Py_None. */
    PyErr_Format(PyExc_TypeError, "%s must be an int, not %S", name, type_name ? type_name : Py_None);
    Py_XDECREF(type_name);
    return -1;
}

int bleed_options_read_threshold(PyObject *threshold, unsigned largest, const char *what, pngbleed_options *options) {
    if (!threshold) return 0;
    if (require_int(threshold, "alpha_threshold") != 0) return -1;
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(threshold, &overflow);
    if (value == -1 && PyErr_Occurred()) return -1;
    /* The limit itself is allowed: with largest 255, 255 passes and 256 is refused. An int too big
       for a long is refused through overflow. */
    if (overflow != 0 || value < 0 || (unsigned long)value > largest) {
        PyErr_Format(PyExc_ValueError, "alpha_threshold must be 0 to %u for %s, not %R", largest, what, threshold);
        return -1;
    }
    options->alpha_threshold = (unsigned)value;
    return 0;
}

int bleed_options_read_max_pixels(PyObject *max_pixels, pngbleed_options *options) {
    if (!max_pixels) return 0;
    if (require_int(max_pixels, "max_pixels") != 0) return -1;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(max_pixels, &overflow);
    if (value == -1 && PyErr_Occurred()) return -1;
    if (overflow < 0 || (overflow == 0 && value < 1)) {
        PyErr_Format(PyExc_ValueError, "max_pixels must be a positive int, not %R", max_pixels);
        return -1;
    }
    /* Too large is not an error here: 2**64 overflows and becomes UINT64_MAX. */
    options->max_pixels = overflow > 0 ? UINT64_MAX : (uint64_t)value;
    return 0;
}
