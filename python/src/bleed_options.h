/* The keyword arguments every bleed takes, read into the C options. */
#ifndef PNGBLEED_PYTHON_BLEED_OPTIONS_H
#define PNGBLEED_PYTHON_BLEED_OPTIONS_H

#include <Python.h>

#include "pngbleed.h"

/* rings: a positive int or "all" (NULL: the default, 1). 0, or -1 with
 * TypeError or ValueError set. */
int bleed_options_read_rings(PyObject *rings, pngbleed_options *options);

/* alpha_threshold: an int from 0 to largest (NULL: the default, 0); what
 * names the samples in the message ("uint8 pixels", "files"). */
int bleed_options_read_threshold(PyObject *threshold, unsigned largest, const char *what, pngbleed_options *options);

/* max_pixels: a positive int (NULL: the library's default, 16384 x 16384);
 * more than the library allows is taken as its largest. */
int bleed_options_read_max_pixels(PyObject *max_pixels, pngbleed_options *options);

#endif
