// PNG decoding with libpng: every colour type and depth becomes 8-bit RGB (or BGR), alpha dropped.
#include "resources/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "resources/file.h"
#include "resources/picture_limits.h"

namespace {

// Bigger pictures are refused as damaged rather than asking for gigabytes.
constexpr png_uint_32 kMaxDimension = 16384;

// The callbacks and Decode share this state. It is owned by Run, outside the frame that longjmp
// unwinds, so the message is still readable after an error.
struct PngContext {
    CFile* file;
    jmp_buf jump;
    char message[256];
};

// libpng requires that this does not return. The text is copied before the jump because it may sit
// in a stack array, as the reason built by CheckPlausible does.
void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof(context->message), "%s", message);
    longjmp(context->jump, 1);
}

void OnWarning(png_structp png, png_const_charp message) { LogPrint("Warning : PngLoad : %s", message); }

// A read callback has no return value, so a short read is reported through png_error, which ends
// in OnError and the jump.
void OnRead(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context->file->Read(data, length) != length) png_error(png, "Read past the end of the file");
}

// Refuses, before any pixel memory is asked for, a picture beyond the pixel limit or one whose file is too
// short to hold its pixels: deflate cannot pack more than 1032 bytes into one.
void CheckPlausible(png_structp png, png_infop info, PngContext& context) {
    // 64-bit on purpose: 8192 x 8192 pixels of 4 channels at 16 bits make 2^32 bits, which would
    // wrap to 0 in 32 bits.
    uint64_t width = png_get_image_width(png, info);
    uint64_t height = png_get_image_height(png, info);
    char reason[kPictureReasonSize];
    if (width * height > kMaxPicturePixels) {
        FormatTooManyPixels(reason, width, height);
        png_error(png, reason);
    }
    // Channels and depth are still those of the file, as no conversion has been requested yet. For
    // 1000x1000 in 8-bit RGB, 3000000 bytes are needed: a file of 2906 bytes (x 1032 = 2998992) is
    // refused, one of 2907 passes.
    uint64_t pixelBits = width * height * png_get_channels(png, info) * png_get_bit_depth(png, info);
    uint64_t fileBytes = context.file->Size();
    if (fileBytes * 1032 < pixelBits / 8) {
        FormatDataTooShort(reason, fileBytes, width, height);
        png_error(png, reason);
    }
}

// Decode returns its result as a value, so that Run can throw from a frame no longjmp crosses.
enum class Outcome { Ok, VersionFailed, Failed };

// Nothing with a destructor may live in here: errors come back through longjmp.
Outcome Decode(PngContext& context, bool swapped, png_uint_32& width, png_uint_32& height, unsigned char* buffer,
               size_t bufferSize) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    if (!png) return Outcome::VersionFailed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Outcome::Failed;
    }
    // Must be set before the first call that can reach OnError. png and info are assigned before
    // it and not changed afterwards, so both still hold their values when the jump lands here.
    if (setjmp(context.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::Failed;
    }
    png_set_read_fn(png, &context, OnRead);
    // Has to precede png_read_info, which applies the limits while it parses the header.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    CheckPlausible(png, info, context);
    // Without a buffer the work ends after the header, which is all PngInfo needs.
    if (buffer) {
        // Dividing avoids an overflow in width x height x 3. For 100x50, 15000 bytes give 50 rows
        // and pass, 14999 give 49 and fail.
        if (bufferSize / 3 / width < height) png_error(png, "Buffer too small for the picture");
        // Expanding turns palettes into RGB, low-depth grey into 8 bits and transparency chunks
        // into alpha, which the strip call below then removes.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        if (swapped) png_set_bgr(png);
        int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The row size after all conversions. Anything but 3 bytes per pixel would make
        // png_read_row write past its row in the buffer.
        if (png_get_rowbytes(png, info) != size_t(width) * 3) png_error(png, "Unexpected row layout");
        // An interlaced picture takes seven passes over all the rows, each adding pixels to what
        // earlier passes left in the same buffer.
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 row = 0; row < height; ++row) png_read_row(png, buffer + size_t(row) * width * 3, nullptr);
        }
        // Reads on to the end chunk, so a file cut off behind its pixels still fails.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::Ok;
}

void Run(const std::string& name, bool swapped, png_uint_32& width, png_uint_32& height, unsigned char* buffer,
         size_t bufferSize) {
    CFile file;
    if (!file.Open(name))
        ThrowUserError("PngLoad : Cannot open File [%s].%s", name.c_str(), LeftOutArchivesNote().c_str());
    unsigned char signature[4];
    if (file.Read(signature, 4) != 4 || png_sig_cmp(signature, 0, 4) != 0)
        ThrowUserError("PngLoad : File [%s] is not a valid PNG file.", name.c_str());
    // libpng reads and checks the signature itself, so it must start at the first byte again.
    file.Seek(0, kSeekBegin);

    PngContext context{&file, {}, {}};
    switch (Decode(context, swapped, width, height, buffer, bufferSize)) {
    case Outcome::Ok: break;
    case Outcome::VersionFailed: ThrowUserError("PngLoad : Invalid PNGLibrary Version.");
    case Outcome::Failed:
        LogPrint("PngLoad : [%s] %s", name.c_str(), context.message);
        ThrowUserError("PngLoad : Error while reading PNG. File [%s] : %s", name.c_str(), context.message);
    }
}

}  // namespace

void CPngDecoder::PngInfo(const std::string& name, int& width, int& height) {
    png_uint_32 w = 0, h = 0;
    Run(name, m_swapped, w, h, nullptr, 0);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

// The size is taken from the file again and checked against bufferSize, so nothing depends on an
// earlier PngInfo call.
void CPngDecoder::PngRead(const std::string& name, unsigned char* buffer, size_t bufferSize) {
    png_uint_32 w = 0, h = 0;
    Run(name, m_swapped, w, h, buffer, bufferSize);
}
