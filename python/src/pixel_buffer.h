/* A caller's buffer of (height, width, 4) samples, checked for the bleed in
 * place: writable, uint8 or uint16 in the machine's byte order, the pixels
 * of each row contiguous, rows apart by a positive stride that does not
 * overlap them. The buffer stays held (and so alive and unmoved) until
 * pixel_buffer_release. */
#ifndef PNGBLEED_PYTHON_PIXEL_BUFFER_H
#define PNGBLEED_PYTHON_PIXEL_BUFFER_H

#include <Python.h>
#include <stddef.h>
#include <stdint.h>

typedef struct pixel_buffer {
    Py_buffer view;
    void *pixels;
    uint32_t width;
    uint32_t height;
    size_t stride;      /* bytes from one row to the next */
    int sample_bytes;   /* 1 for uint8, 2 for uint16 */
} pixel_buffer;

/* 0 with the buffer held, or -1 with TypeError or ValueError set saying what
 * is wrong and nothing held. */
int pixel_buffer_acquire(PyObject *object, pixel_buffer *buffer);

void pixel_buffer_release(pixel_buffer *buffer);

#endif
