// JPEG decoding with libjpeg-turbo, straight into the caller's rows.
#include "resources/jpeg_decoder.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>

#include "base/error.h"
#include "base/log.h"
#include "resources/file.h"
#include "resources/picture_limits.h"

namespace {

// Bigger pictures are refused as damaged rather than asking for gigabytes.
constexpr JDIMENSION kMaxDimension = 16384;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void OnError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void OnMessage(j_common_ptr info, int level) {
    if (level > 0) return;  // trace messages
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    if (level < 0 && info->err->num_warnings++ > 0) return;  // one warning per picture is enough
    LogPrint("Warning : JpegLoad : %s", text);
}

// Nothing with a destructor may live in these two: errors come back through longjmp.
bool ReadHeader(jpeg_decompress_struct& info, ErrorManager& errors, const unsigned char* data, size_t size) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

bool Decompress(jpeg_decompress_struct& info, ErrorManager& errors, bool swapped, unsigned char* buffer) {
    if (setjmp(errors.jump)) return false;
    info.out_color_space = swapped ? JCS_EXT_BGR : JCS_EXT_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return false;
    size_t stride = size_t(info.output_width) * 3;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = buffer + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// True, with the reason, for a picture refused before its pixels are decoded. Huffman-coded data spends at
// least one bit on every 8x8 block of a component in some scan, so data shorter than that cannot be the picture
// its header claims: decoding it would only fill gigabytes with grey. Arithmetic-coded data has no such floor.
bool Refuse(const jpeg_decompress_struct& info, char (&reason)[kPictureReasonSize]) {
    if (uint64_t(info.image_width) * info.image_height > kMaxPicturePixels) {
        FormatTooManyPixels(reason, info.image_width, info.image_height);
        return true;
    }
    if (info.arith_code) return false;
    uint64_t fewestBlocks = UINT64_MAX;
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        fewestBlocks = std::min(fewestBlocks, uint64_t(component.width_in_blocks) * component.height_in_blocks);
    }
    uint64_t dataBytes = info.src->bytes_in_buffer;
    if (info.num_components == 0 || dataBytes * 8 >= fewestBlocks) return false;
    FormatDataTooShort(reason, dataBytes, info.image_width, info.image_height);
    return true;
}

}  // namespace

struct CJpegDecoder::State {
    CFile file;
    std::string name;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;

    ~State() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

CJpegDecoder::CJpegDecoder(bool swapped) : m_swapped(swapped) {}

CJpegDecoder::~CJpegDecoder() = default;

void CJpegDecoder::OpenHeader(const std::string& name) {
    m_state.reset();
    auto state = std::make_unique<State>();
    if (!state->file.Open(name))
        ThrowUserError("Cannot open file [%s]%s", name.c_str(), LeftOutArchivesNote().c_str());
    state->info.err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = OnError;
    state->errors.base.emit_message = OnMessage;
    if (setjmp(state->errors.jump)) ThrowUserError("Cannot init jpeg lib");
    jpeg_create_decompress(&state->info);
    state->created = true;
    if (!state->file.Data() || !ReadHeader(state->info, state->errors, state->file.Data(), state->file.Size()) ||
        state->info.image_width > kMaxDimension || state->info.image_height > kMaxDimension)
        ThrowUserError("File [%s] is not valid JPEG file.", name.c_str());
    char reason[kPictureReasonSize];
    if (Refuse(state->info, reason)) ThrowUserError("File [%s] is not valid JPEG file. (%s)", name.c_str(), reason);
    state->name = name;
    m_state = std::move(state);
}

void CJpegDecoder::JpegInfo(const std::string& name, int& width, int& height) {
    OpenHeader(name);
    width = static_cast<int>(m_state->info.image_width);
    height = static_cast<int>(m_state->info.image_height);
}

void CJpegDecoder::JpegRead(const std::string& name, unsigned char* buffer, size_t bufferSize) {
    if (!m_state || m_state->name != name) OpenHeader(name);
    std::unique_ptr<State> state = std::move(m_state);  // the file is closed whatever happens
    jpeg_decompress_struct& info = state->info;
    if (info.num_components != 3) ThrowUserError("File [%s] is not valid JPEG file. (24Bits files only)", name.c_str());
    if (bufferSize / 3 / info.image_width < info.image_height)
        ThrowUserError("File [%s] is not valid JPEG file.", name.c_str());
    if (!Decompress(info, state->errors, m_swapped, buffer))
        ThrowUserError("File [%s] is not valid JPEG file.", name.c_str());
}
