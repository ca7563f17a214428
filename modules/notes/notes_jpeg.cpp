// A decoded Notes bitmap written as a JPEG file through libjpeg: the bottom-up
// buffer's last row is the picture's top; 1-bit pixels are black on white,
// 8-bit ones take their colour from the colour table.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "module_text.h"
#include "notes_bitmap.h"

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// One picture row (top = 0) as RGB.
void RgbRow(const BitmapState& s, const std::vector<std::uint8_t>& pixels, unsigned y, std::vector<JSAMPLE>& rgb) {
    const std::uint8_t* row = pixels.data() + (s.height - 1 - y) * BitmapStride(s);
    for (unsigned x = 0; x < s.width; ++x) {
        std::uint8_t r = 0, g = 0, b = 0;
        if (s.bitsPerPixel == 1) {
            r = g = b = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        } else if (row[x] < s.colorCount) {
            r = s.colours[row[x] * 3], g = s.colours[row[x] * 3 + 1], b = s.colours[row[x] * 3 + 2];
        }
        rgb[x * 3] = r, rgb[x * 3 + 1] = g, rgb[x * 3 + 2] = b;
    }
}

}  // namespace

int SaveDibAsJpeg(const char* path, const BitmapState& s, const std::vector<std::uint8_t>& pixels, int quality) {
    std::FILE* file = CountedFopen(path, "wb");
    if (!file) return kBitmapWrite;
    std::vector<JSAMPLE> rgb(static_cast<size_t>(s.width) * 3);
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        CountedFclose(file);
        std::remove(path);
        return kBitmapWrite;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = s.width;
    info.image_height = s.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 0, 12) * 100 / 12, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (unsigned y = 0; y < s.height; ++y) {
        RgbRow(s, pixels, y, rgb);
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool written = std::ferror(file) == 0;
    if (CountedFclose(file) != 0 || !written) {
        std::remove(path);
        return kBitmapWrite;
    }
    return 0;
}
