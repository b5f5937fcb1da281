// PCX pictures decoded into red-green-blue.
#include "pcx_decoder.h"

#include <cstdint>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteSize = 768;
constexpr unsigned char kPaletteMarker = 0x0C;
// Larger pictures are refused: no texture needs them and the pixels would take gigabytes.
constexpr int kMaxSide = 16384;
// The side limit alone would still let 16384 x 16384 through, four times this count. 8192 x 8192
// is exactly 2^26 and passes; at three bytes a pixel it takes about 201 million bytes.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Low byte first: 0x3F, 0x01 give 0x013F = 319. Both bytes are read unchecked, so the caller tests
// the header's length beforehand.
unsigned Word(const unsigned char* bytes, size_t offset) { return bytes[offset] | unsigned(bytes[offset + 1]) << 8; }

}  // namespace

bool LooksLikePcx(const unsigned char* bytes, size_t size) {
    if (size < kHeaderSize || bytes[0] != 0x0A) return false;
    const unsigned version = bytes[1], coding = bytes[2];
    return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) && coding <= 1;
}

bool DecodePcx(const unsigned char* bytes, size_t size, PcxPicture& picture, std::string& why) {
    // Cleared at once, so a reused picture keeps nothing from an earlier decode when a header test
    // fails. The failures after its size is set have to clear it again.
    picture = PcxPicture{};
    if (!LooksLikePcx(bytes, size)) {
        why = size < kHeaderSize ? "the PCX header is cut short" : "not a PCX picture";
        return false;
    }
    const bool runLength = bytes[2] == 1;
    const unsigned bits = bytes[3], planes = bytes[65];
    const unsigned left = Word(bytes, 4), top = Word(bytes, 6), right = Word(bytes, 8), bottom = Word(bytes, 10);
    const unsigned lineBytes = Word(bytes, 66);
    if (right < left || bottom < top) {
        why = "the PCX picture's corners are swapped";
        return false;
    }
    // The corners are inclusive: left 0 and right 319 make 320 pixels. The swapped-corner test
    // must come first, since the unsigned difference would wrap.
    const int width = int(right - left) + 1, height = int(bottom - top) + 1;
    if (width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels) {
        why = "the PCX picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    const bool paletted = bits == 8 && planes == 1;
    const bool trueColour = bits == 8 && (planes == 3 || planes == 4);
    if (!paletted && !trueColour) {
        why = "PCX with " + std::to_string(planes) + " plane(s) of " + std::to_string(bits) +
              " bit(s) is not read (only 8-bit paletted and 24-bit)";
        return false;
    }
    // Rows may be longer than the picture, with padding at their end. Shorter ones would send the
    // pixel loop into the next plane or past the row buffer.
    if (lineBytes < unsigned(width)) {
        why = "the PCX rows are shorter than the picture is wide";
        return false;
    }
    // Paletted pictures keep their colours in the last 769 bytes; the pixels end before them.
    size_t end = size;
    const unsigned char* palette = nullptr;
    if (paletted) {
        // The length is tested first, which keeps the subtractions from wrapping below zero.
        if (size < kHeaderSize + 1 + kPaletteSize || bytes[size - kPaletteSize - 1] != kPaletteMarker) {
            why = "the PCX picture has no 256-colour palette at its end";
            return false;
        }
        end = size - kPaletteSize - 1;
        palette = bytes + size - kPaletteSize;
    }

    // Rows are decoded whole (every plane of a row), one after the other; a run may cross rows.
    const size_t rowSize = size_t(lineBytes) * planes;
    std::vector<unsigned char> row(rowSize);
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    size_t at = kHeaderSize;
    unsigned char runValue = 0;
    size_t runLeft = 0;
    for (int y = 0; y < height; ++y) {
        for (size_t filled = 0; filled < rowSize;) {
            if (runLeft == 0) {
                if (at >= end) {
                    why = "the PCX pixels are cut short at row " + std::to_string(y + 1) + " of " + std::to_string(height);
                    picture = PcxPicture{};
                    return false;
                }
                const unsigned char code = bytes[at++];
                if (runLength && (code & 0xC0) == 0xC0) {
                    if (at >= end) {
                        why = "the PCX pixels are cut short inside a run";
                        picture = PcxPicture{};
                        return false;
                    }
                    // The low six bits are the count: 0xC5 followed by 0x20 gives five bytes of
                    // 0x20. A count of zero uses up its value byte and writes nothing.
                    runLeft = code & 0x3F;
                    runValue = bytes[at++];
                    continue;
                }
                // A plain byte is a run of one, so one copy step serves both kinds. In a stored
                // picture, bytes of 0xC0 and above come here too.
                runLeft = 1;
                runValue = code;
            }
            row[filled++] = runValue;
            --runLeft;
        }
        unsigned char* out = picture.rgb.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            if (paletted) {
                const unsigned char* colour = palette + size_t(row[x]) * 3;
                out[x * 3] = colour[0];
                out[x * 3 + 1] = colour[1];
                out[x * 3 + 2] = colour[2];
            } else {
                // The planes of a row follow one another: with lineBytes 320, pixel 5 takes bytes
                // 5, 325 and 645. A fourth plane is decoded to keep the input in step but is not
                // copied.
                for (int channel = 0; channel < 3; ++channel) out[x * 3 + channel] = row[size_t(channel) * lineBytes + x];
            }
        }
    }
    return true;
}
