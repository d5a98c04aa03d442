/* bleed() and bleed_file(): the C library's calls with the lock released, so
 * that other threads run while a large image is bled. */
#include "bleed_calls.h"

#include "bleed_options.h"
#include "library_errors.h"
#include "pixel_buffer.h"
#include "pngbleed.h"

/* Takes a result already known not to be negative: 1 gives True, 0 gives False. */
static PyObject *changed_result(int result) {
    return PyBool_FromLong(result == 1);
}

/* Rings and max_pixels are read before the buffer is acquired, so their early returns have nothing
   to release. The threshold has to wait, because its range depends on the sample size found in the
   buffer. */
PyObject *bleed_pixels(PyObject *module, PyObject *args, PyObject *keywords) {
    (void)module;
    static char *names[] = {"pixels", "rings", "alpha_threshold", "max_pixels", NULL};
    PyObject *pixels, *rings = NULL, *threshold = NULL, *max_pixels = NULL;
    /* These are borrowed references. An option left out stays NULL, which the readers take as the
       default. */
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|$OOO:bleed", names, &pixels, &rings, &threshold, &max_pixels))
        return NULL;
    pngbleed_options options;
    pngbleed_options_init(&options);
    if (bleed_options_read_rings(rings, &options) != 0 || bleed_options_read_max_pixels(max_pixels, &options) != 0)
        return NULL;
    pixel_buffer buffer;
    if (pixel_buffer_acquire(pixels, &buffer) != 0) return NULL;
    const int wide = buffer.sample_bytes == 2;
    /* A threshold of 300 passes for uint16 pixels and is a ValueError for uint8 ones. */
    if (bleed_options_read_threshold(threshold, wide ? 65535u : 255u, wide ? "uint16 pixels" : "uint8 pixels",
                                     &options) != 0) {
        pixel_buffer_release(&buffer);
        return NULL;
    }
    /* Stays 0 when a side is 0: the library is not called and the caller gets False. */
    int result = 0;
    if (buffer.width > 0 && buffer.height > 0) {
        /* No Python API call may stand between these two macros. The held view keeps the pixels in
           place meanwhile. */
        Py_BEGIN_ALLOW_THREADS
        if (wide)
            result = pngbleed_bleed_rgba16((uint16_t *)buffer.pixels, buffer.width, buffer.height, buffer.stride,
                                           &options);
        else
            result = pngbleed_bleed_rgba8((uint8_t *)buffer.pixels, buffer.width, buffer.height, buffer.stride,
                                          &options);
        Py_END_ALLOW_THREADS
    }
    pixel_buffer_release(&buffer);
    /* Handled here because library_errors_raise, given no path, would name the default limit
       instead of the caller's. */
    if (result == PNGBLEED_ERROR_ARGUMENT) return library_errors_raise_refused_pixels(options.max_pixels);
    return result < 0 ? library_errors_raise(result, NULL, NULL) : changed_result(result);
}

/* The converter turns each path into a new bytes object owned here, so every way out after parsing
   passes the two Py_DECREFs. */
PyObject *bleed_file(PyObject *module, PyObject *args, PyObject *keywords) {
    (void)module;
    static char *names[] = {"source", "output", "rings", "alpha_threshold", "max_pixels", NULL};
    PyObject *source = NULL, *output = NULL, *rings = NULL, *threshold = NULL, *max_pixels = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O&O&|$OOO:bleed_file", names, PyUnicode_FSConverter, &source,
                                     PyUnicode_FSConverter, &output, &rings, &threshold, &max_pixels))
        return NULL;
    pngbleed_options options;
    pngbleed_options_init(&options);
    PyObject *outcome = NULL;
    /* The first reader that fails stops the chain. Its exception stays set and outcome stays NULL. */
    if (bleed_options_read_rings(rings, &options) == 0 &&
        bleed_options_read_threshold(threshold, 255u, "files", &options) == 0 &&
        bleed_options_read_max_pixels(max_pixels, &options) == 0) {
        /* These pointers lie inside the bytes objects and last only until the references are
           dropped. */
        const char *source_path = PyBytes_AsString(source), *output_path = PyBytes_AsString(output);
        char reason[512] = "";
        int result;
        Py_BEGIN_ALLOW_THREADS
        result = pngbleed_bleed_file(source_path, output_path, &options, reason, sizeof reason);
        Py_END_ALLOW_THREADS
        outcome = result >= 0 ? changed_result(result)
                              : library_errors_raise(result, result == PNGBLEED_ERROR_SAVE ? output : source, reason);
    }
    Py_DECREF(source);
    Py_DECREF(output);
    return outcome;
}
