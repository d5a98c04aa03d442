/*
 * Takes a Python object's buffer and accepts it only when the bleed can work on its memory
 * directly. Acquiring holds the view, then checks access, shape, item type, strides, alignment and
 * size in that order, and fills the plain C fields last. A refused view is let go at once, so only
 * a successful acquire needs a matching release. Both ends zero the structure, and a NULL view.obj
 * marks one that holds nothing.
 */
#include "pixel_buffer.h"

#include <string.h>

enum { CHANNELS = 4 };

/* The byte at the lowest address of a 16-bit 1 is 1 only when the low byte comes first. */
static int machine_is_little_endian(void) {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

/* The struct-module format of one sample: "B" or "H", with an optional byte
 * order or size prefix. Returns the sample's bytes, 0 for another item type
 * (TypeError), -1 for uint16 in the other byte order (ValueError). */
static int sample_bytes_of(const char *format, Py_ssize_t itemsize) {
    /* In the buffer protocol a NULL format means unsigned bytes. */
    if (!format) format = "B";
    char order = '@';
    /* strchr also finds the terminating zero, so an empty format must be excluded first or the
       pointer would step past its end. "<H" leaves order '<' and format "H". */
    if (format[0] != '\0' && strchr("@=<>!", format[0])) order = *format++;
    if (strcmp(format, "B") == 0 && itemsize == 1) return 1;
    if (strcmp(format, "H") != 0 || itemsize != 2) return 0;
    const int little = machine_is_little_endian();
    /* '@' and '=' are the machine's own order and pass. ">H" on a little-endian machine gives -1. */
    if ((order == '<' && !little) || ((order == '>' || order == '!') && little)) return -1;
    return 2;
}

static void fail_shape(const Py_buffer *view) {
    if (view->ndim == 3)
        PyErr_Format(PyExc_ValueError, "pixels must have shape (height, width, 4), not (%zd, %zd, %zd)",
                     view->shape[0], view->shape[1], view->shape[2]);
    else
        PyErr_Format(PyExc_ValueError, "pixels must have shape (height, width, 4), not %d dimension(s)",
                     view->ndim);
}

/* 0 when the view's layout is one the bleed takes, with the buffer's fields
 * set; -1 with the error set otherwise. */
static int read_layout(const Py_buffer *view, pixel_buffer *buffer) {
    if (view->readonly) {
        PyErr_SetString(PyExc_TypeError, "pixels is read-only: the bleed works in place on a writable buffer");
        return -1;
    }
    if (view->ndim != 3 || !view->shape || view->shape[2] != CHANNELS) {
        fail_shape(view);
        return -1;
    }
    const int sample_bytes = sample_bytes_of(view->format, view->itemsize);
    if (sample_bytes == 0) {
        PyErr_Format(PyExc_TypeError, "pixels must hold uint8 or uint16 items, not format '%s' of %zd byte(s)",
                     view->format ? view->format : "B", view->itemsize);
        return -1;
    }
    if (sample_bytes < 0) {
        PyErr_Format(PyExc_ValueError,
                     "pixels' uint16 samples are not in the machine's byte order (format '%s'): "
                     "convert them first, as with numpy's .astype('=u2')",
                     view->format);
        return -1;
    }
    const Py_ssize_t height = view->shape[0], width = view->shape[1];
    const Py_ssize_t pixel_bytes = CHANNELS * sample_bytes;
    /* No strides means C order. A side of one item may carry any stride. */
    const Py_ssize_t row_stride = view->strides ? view->strides[0] : width * pixel_bytes;
    const Py_ssize_t pixel_stride = view->strides ? view->strides[1] : pixel_bytes;
    const Py_ssize_t sample_stride = view->strides ? view->strides[2] : sample_bytes;
    /* A row of one pixel is never stepped along, so its pixel stride is ignored. Otherwise uint8
       needs strides (4, 1) and uint16 (8, 2); a uint8 view of every second column has a pixel
       stride of 8 and is refused. */
    if (sample_stride != sample_bytes || (width > 1 && pixel_stride != pixel_bytes)) {
        PyErr_Format(PyExc_ValueError,
                     "the pixels of each row must be contiguous: strides (%zd, %zd) for the pixels and samples "
                     "of a row, where (%zd, %d) is needed",
                     pixel_stride, sample_stride, pixel_bytes, sample_bytes);
        return -1;
    }
    /* One row, or an empty image, keeps this computed stride, whatever the exporter gave. A uint8
       view 10 wide has rows of 40 bytes; cut from an atlas 100 wide it steps by 400, which is
       accepted below. */
    size_t stride = (size_t)(width * pixel_bytes);
    if (height > 1 && width > 0) {
        /* A view flipped top to bottom has a negative stride and ends here. */
        if (row_stride < 0) {
            PyErr_Format(PyExc_ValueError, "pixels' rows must be apart by a positive stride, not %zd", row_stride);
            return -1;
        }
        if (row_stride < width * pixel_bytes) {
            PyErr_Format(PyExc_ValueError, "pixels' rows overlap: a stride of %zd bytes is below a row's %zd",
                         row_stride, width * pixel_bytes);
            return -1;
        }
        stride = (size_t)row_stride;
    }
    /* The pixels are later read as uint16_t. An even start and an even stride together put every
       row on a 2-byte boundary. */
    if (sample_bytes == 2 && (((uintptr_t)view->buf % 2) != 0 || stride % 2 != 0)) {
        PyErr_SetString(PyExc_ValueError, "pixels' uint16 samples are not aligned to 2 bytes");
        return -1;
    }
    /* Tested before the casts below, which would silently cut a larger side to 32 bits. */
    if ((uint64_t)height > UINT32_MAX || (uint64_t)width > UINT32_MAX) {
        PyErr_Format(PyExc_ValueError, "pixels of %zd x %zd are larger than the library bleeds", width, height);
        return -1;
    }
    buffer->pixels = view->buf;
    buffer->width = (uint32_t)width;
    buffer->height = (uint32_t)height;
    buffer->stride = stride;
    buffer->sample_bytes = sample_bytes;
    return 0;
}

int pixel_buffer_acquire(PyObject *object, pixel_buffer *buffer) {
    memset(buffer, 0, sizeof *buffer);
    /* Asked without PyBUF_WRITABLE so that a read-only buffer is named as
     * such; with strides so that a view of part of an image is taken as it lies. */
    if (PyObject_GetBuffer(object, &buffer->view, PyBUF_RECORDS_RO) != 0) {
        /* The exporter's own error is replaced by one that says what pixels must be. */
        PyErr_Clear();
        PyObject *type_name = PyType_GetName(Py_TYPE(object));
        PyErr_Format(PyExc_TypeError,
                     "pixels must be a buffer of shape (height, width, 4) with uint8 or uint16 items "
                     "(a numpy array, a memoryview), not %S",
                     type_name ? type_name : Py_None);
        Py_XDECREF(type_name);
        return -1;
    }
    if (read_layout(&buffer->view, buffer) != 0) {
        /* Released here because the caller does not release after a failure. The exception from
           read_layout stays set. */
        PyBuffer_Release(&buffer->view);
        memset(buffer, 0, sizeof *buffer);
        return -1;
    }
    return 0;
}

/* Needs the interpreter lock. After it the pixels pointer is NULL, and a second call releases
   nothing. */
void pixel_buffer_release(pixel_buffer *buffer) {
    if (buffer->view.obj) PyBuffer_Release(&buffer->view);
    memset(buffer, 0, sizeof *buffer);
}
