/*
 * Converts between RgbImage and PNG bytes in memory. Encoding runs the libpng writer twice, first
 * to learn the size and then to fill the buffer; decoding reads the header, checks the dimensions
 * and then reads the pixels. Both hold libpng's state in a scoped handle, so the early returns
 * release it too.
 */
#include "PngCodec.h"

#include <png.h>

#include <cstring>

namespace composer {

namespace {

// Frees what libpng holds for an image on every way out; a no-op once libpng freed it itself.
class ScopedPngImage {
  public:
    ScopedPngImage() {
        // libpng expects a zeroed structure with the version set before its first call.
        std::memset(&mImage, 0, sizeof(mImage));
        mImage.version = PNG_IMAGE_VERSION;
    }
    ~ScopedPngImage() { png_image_free(&mImage); }
    // A copy would share libpng's internal pointer and free it a second time.
    ScopedPngImage(const ScopedPngImage&) = delete;
    ScopedPngImage& operator=(const ScopedPngImage&) = delete;

    png_image* get() { return &mImage; }
    std::string message() const { return mImage.message; }

  private:
    png_image mImage;
};

}  // namespace

bool PngCodec::encode(const RgbImage& image, std::vector<uint8_t>* png, std::string* error) {
    if (image.width() < 1 || image.height() < 1 || image.width() > kMaxSide ||
        image.height() > kMaxSide) {
        *error = "cannot encode an image of " + std::to_string(image.width()) + "x" +
                 std::to_string(image.height());
        return false;
    }
    ScopedPngImage handle;
    png_image* p = handle.get();
    p->width = static_cast<png_uint_32>(image.width());
    p->height = static_cast<png_uint_32>(image.height());
    p->format = PNG_FORMAT_RGB;
    // The snapshot is rewritten after each change: favour speed over a few percent of size.
    p->flags = PNG_IMAGE_FLAG_FAST;
    // With a null buffer libpng just stores the needed byte count in size. The row stride of 0
    // means tightly packed rows, which is how RgbImage keeps them.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(p, nullptr, &size, 0, image.pixels().data(), 0, nullptr) == 0) {
        *error = "libpng: " + handle.message();
        return false;
    }
    png->resize(size);
    if (png_image_write_to_memory(p, png->data(), &size, 0, image.pixels().data(), 0, nullptr) == 0) {
        *error = "libpng: " + handle.message();
        return false;
    }
    // The second call sets size to the bytes really written.
    png->resize(size);
    return true;
}

bool PngCodec::decode(const std::vector<uint8_t>& png, RgbImage* image, std::string* error) {
    ScopedPngImage handle;
    png_image* p = handle.get();
    if (png_image_begin_read_from_memory(p, png.data(), png.size()) == 0) {
        *error = "libpng: " + handle.message();
        return false;
    }
    // Checked before the pixels are allocated: the largest accepted image already takes 8192 *
    // 8192 * 3 = 201326592 bytes.
    if (p->width < 1 || p->height < 1 || p->width > static_cast<png_uint_32>(kMaxSide) ||
        p->height > static_cast<png_uint_32>(kMaxSide)) {
        *error = "PNG of " + std::to_string(p->width) + "x" + std::to_string(p->height) +
                 " is too large";
        return false;
    }
    p->format = PNG_FORMAT_RGB;
    // Decoding into a local image leaves the caller's image unchanged on failure.
    RgbImage decoded(static_cast<int>(p->width), static_cast<int>(p->height));
    const png_color black = {0, 0, 0};
    if (png_image_finish_read(p, &black, decoded.pixels().data(), 0, nullptr) == 0) {
        *error = "libpng: " + handle.message();
        return false;
    }
    *image = std::move(decoded);
    return true;
}

}  // namespace composer
