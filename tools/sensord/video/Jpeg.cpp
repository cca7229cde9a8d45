/*
 * Compresses one RGB frame into an in-memory JPEG through libjpeg, row by row, then copies the
 * finished bytes into the caller's string. A fault inside the library jumps back to the one
 * setjmp, which turns it into a plain false.
 */
#include "Jpeg.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

namespace sensord {

namespace {

// libjpeg reports a fault through error_exit, which must not return.
struct Failure {
    // Must stay the first member: onError gets a pointer to manager and casts it to the whole
    // Failure.
    jpeg_error_mgr manager;
    jmp_buf back;
};

void onError(j_common_ptr info) { longjmp(reinterpret_cast<Failure*>(info->err)->back, 1); }

}  // namespace

bool encodeJpeg(const iapipe::Frame& frame, int quality, std::string& jpeg) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    jpeg_compress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.back) != 0) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // The library allocates this buffer and may replace it as it grows, so pointer and size count
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(frame.width);
    info.image_height = static_cast<JDIMENSION>(frame.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Out-of-range quality is clamped, not refused: 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(frame.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg.assign(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return true;
}

}  // namespace sensord
