// JPEG files decoded for the tests (libjpeg-turbo), and what a viewer
// measures of them.
#ifndef TESTS_SENSORD_JPEGDECODE_H
#define TESTS_SENSORD_JPEGDECODE_H

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include <string>
#include <vector>

// Turns JPEG bytes into RGB pixels and averages their brightness or colour over a band of columns.
// decodeJpeg sets width, height and rgb together, three bytes a pixel with no row padding, and
// mean needs that layout to find a pixel. A libjpeg error jumps back into decodeJpeg, which
// returns false.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Mean Rec. 709 luma and mean chroma (distance from grey) of columns
    // x0..x1 (0..1 of the width).
    double luma(double x0 = 0, double x1 = 1) const { return mean(x0, x1, false); }
    double chroma(double x0 = 0, double x1 = 1) const { return mean(x0, x1, true); }

private:
    double mean(double x0, double x1, bool chromaOnly) const {
        double sum = 0;
        long n = 0;
        // Both ends are cut to whole columns and the right one is left out, so neighbouring bands
        // share none: at width 5, 0..0.5 takes columns 0 and 1, 0.5..1 takes 2 to 4.
        int from = static_cast<int>(x0 * width), to = static_cast<int>(x1 * width);
        for (int y = 0; y < height; ++y)
            for (int x = from; x < to; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                // Pure red (255, 0, 0) has luma 54.2, so its chroma is (200.8 + 54.2 + 54.2) / 3 =
                // 103.1.
                sum += chromaOnly ? (std::abs(p[0] - l) + std::abs(p[1] - l) + std::abs(p[2] - l)) / 3 : l;
                ++n;
            }
        return n > 0 ? sum / n : 0;
    }
};

namespace jpegdecode {
struct Failure {
    jpeg_error_mgr manager;
    jmp_buf back;
};
// The cast holds only while manager is Failure's first member. libjpeg requires that error_exit
// does not return, hence the jump.
inline void onError(j_common_ptr info) { longjmp(reinterpret_cast<Failure*>(info->err)->back, 1); }
}  // namespace jpegdecode

// False when the bytes are not a JPEG file libjpeg decodes.
inline bool decodeJpeg(const std::string& bytes, DecodedImage& image) {
    jpeg_decompress_struct info;
    jpegdecode::Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegdecode::onError;
    if (setjmp(failure.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Must follow the header, which sets a default colour space, and precede the start, which
    // fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &image.rgb[static_cast<size_t>(info.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

#endif
