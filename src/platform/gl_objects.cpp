// Textures, vertex buffers and 2D surfaces of the OpenGL module.
#include "platform/gl_objects.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "platform/gl_device.h"
#include "base/name_key.h"
#include "render/pixel_convert.h"

namespace {
// GL_RGB565 is a valid internal format in OpenGL ES, from desktop 4.1 on, or with the named
// extension; elsewhere GL_RGB5 takes its place. The version number is major times ten plus minor,
// so 41 is 4.1. TransferFormat and LockBytes must know both results as two-byte formats.
GLenum Rgb565Format() {
    return CurrentGLIsEs() || CurrentGLVersion() >= 41 || CurrentGLHasExtension("GL_ARB_ES2_compatibility") ? GL_RGB565
                                                                                                         : GL_RGB5;
}

// New GL storage up to this size is taken to be still in the cache after the driver cleared it.
constexpr size_t kCachedStorageBytes = 1 << 20;

// GL keeps an error flag until it is read, and may hold several. Without this loop the glGetError
// after an upload could report an error raised by some earlier, unrelated call. The context must
// be current.
void ClearErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}
}  // namespace

// `base` is a memory address, or a byte offset when a buffer is bound to GL_ARRAY_BUFFER. The
// offsets fix the layout of RenderVertex: position at 0, normal at 12, colour at 24, the two
// texture coordinate pairs at 28 and 36. Only the pointers are set here; enabling the arrays is up
// to the caller.
void SetRenderVertexPointers(const void* base) {
    const char* bytes = static_cast<const char*>(base);
    constexpr GLsizei kStride = sizeof(RenderVertex);
    glVertexPointer(3, GL_FLOAT, kStride, bytes);
    glNormalPointer(GL_FLOAT, kStride, bytes + 12);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, kStride, bytes + 24);
    // Texture coordinate pointers go to the active client unit, so each is selected first. Unit 0
    // is selected again at the end, where code that sets a single pointer expects it.
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, kStride, bytes + 28);
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, kStride, bytes + 36);
    glClientActiveTexture(GL_TEXTURE0);
}

// Points carry a position and a colour at byte 12, nothing else. The normal and texture coordinate
// pointers stay as they were set before.
void SetPointVertexPointers(const void* base) {
    const char* bytes = static_cast<const char*>(base);
    constexpr GLsizei kStride = sizeof(PointVertex);
    glVertexPointer(3, GL_FLOAT, kStride, bytes);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, kStride, bytes + 12);
}

// A triangle list, and any value without a case of its own, becomes GL_TRIANGLES.
GLenum ToGLPrimitive(PrimitiveType type) {
    switch (type) {
    case kPointList: return GL_POINTS;
    case kLineList: return GL_LINES;
    case kLineStrip: return GL_LINE_STRIP;
    case kTriangleStrip: return GL_TRIANGLE_STRIP;
    case kTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// ---- textures ----

CGLTexture::CGLTexture(CGLDevice* device) : CTexture(device), m_module(device) {}

// GL deletes names in the current context, so the device's context is made current before
// ReleaseGL runs.
CGLTexture::~CGLTexture() {
    m_module->MakeCurrent();
    ReleaseGL();
}

// A texture that is not shared owns its GL objects and deletes them; a shared one deletes them
// only when ReleaseSharedUser reports the last user. All ids are zeroed either way, so a second
// call deletes nothing.
void CGLTexture::ReleaseGL() {
    bool last = true;
    if (m_shared) last = m_module->ReleaseSharedUser(m_key);
    if (last) {
        if (m_framebuffer) glDeleteFramebuffers(1, &m_framebuffer);
        if (m_depth) glDeleteRenderbuffers(1, &m_depth);
        if (m_id) glDeleteTextures(1, &m_id);
    }
    // The face framebuffer never goes into a shared record, so it is deleted whatever the other
    // users do.
    if (m_faceFramebuffer) glDeleteFramebuffers(1, &m_faceFramebuffer);
    m_framebuffer = m_depth = m_id = m_faceFramebuffer = 0;
    m_shared = false;
    m_module->InvalidateBindings();
}

// The key must be registered, as the result of FindShared is used unchecked. The GL names held so
// far are overwritten, so callers run ReleaseGL first. No GL object is made: the texture takes
// over the record's names and becomes one more user of them.
void CGLTexture::AdoptShared(uint16_t key) {
    CGLDevice::SharedTexture* shared = m_module->FindShared(key);
    m_id = shared->id;
    m_target = shared->target;
    m_width = shared->width;
    m_height = shared->height;
    m_bits = shared->bits;
    m_internalFormat = shared->internalFormat;
    m_compressed = m_internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    m_framebuffer = shared->framebuffer;
    m_depth = shared->depth;
    m_key = key;
    m_module->AddSharedUser(key, *shared);
    m_shared = true;
}

// Describes the lock's layout to desktop OpenGL. With GL_BGRA the _REV types put alpha in the top
// bits of the word, so 32-bit pixels are 0xAARRGGBB and 16-bit ones 0xARGB. GL_RGB8 also moves as
// four bytes, its fourth byte being padding.
void CGLTexture::TransferFormat(GLenum& format, GLenum& type, int& bytes) const {
    if (m_internalFormat == GL_RGBA4) {
        format = GL_BGRA;
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        bytes = 2;
    } else if (m_internalFormat == GL_RGB565 || m_internalFormat == GL_RGB5) {
        format = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
        bytes = 2;
    } else {
        format = GL_BGRA;
        type = GL_UNSIGNED_INT_8_8_8_8_REV;
        bytes = 4;
    }
}

// Must agree with the byte count TransferFormat gives, since the same shadow memory is sized by
// this and moved by that.
int CGLTexture::LockBytes() const {
    return m_internalFormat == GL_RGBA4 || m_internalFormat == GL_RGB565 || m_internalFormat == GL_RGB5 ? 2 : 4;
}

// Works on whatever texture is bound to GL_TEXTURE_2D, and m_internalFormat must be set
// beforehand. `sub` false makes new storage, with undefined contents when `pixels` is null; true
// overwrites level 0 in place from its corner. R5G6B5 words have the same layout in both APIs and
// pass through unconverted.
void CGLTexture::TransferIn(const void* pixels, int width, int height, bool sub) {
    GLenum format, type;
    int bytes;
    TransferFormat(format, type, bytes);
    const void* data = pixels;
    // The caller's pixels are const, so the reordering is done on a copy, which has to live until
    // the GL call below has read it.
    std::vector<uint8_t> converted;
    const size_t count = static_cast<size_t>(width) * height;
    if (m_module->IsEs() && pixels) {
        // OpenGL ES takes R,G,B(,A) bytes and R4G4B4A4 words where desktop OpenGL takes the lock's layout.
        if (m_internalFormat == GL_RGBA8) {
            converted.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + count * 4);
            SwapRedBlue(converted.data(), count);
            format = GL_RGBA;
            type = GL_UNSIGNED_BYTE;
        } else if (m_internalFormat == GL_RGB8) {
            // Four bytes per pixel shrink to three, so rows need not end on a multiple of four: a
            // row of 2 pixels takes 6 bytes. This relies on the caller's GL_UNPACK_ALIGNMENT of 1;
            // with 4, GL would skip two bytes after each row.
            converted.resize(count * 3);
            const uint8_t* bgra = static_cast<const uint8_t*>(pixels);
            for (size_t i = 0; i < count; ++i) {
                converted[3 * i] = bgra[4 * i + 2];
                converted[3 * i + 1] = bgra[4 * i + 1];
                converted[3 * i + 2] = bgra[4 * i];
            }
            format = GL_RGB;
            type = GL_UNSIGNED_BYTE;
        } else if (m_internalFormat == GL_RGBA4) {
            converted.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + count * 2);
            A4R4G4B4ToR4G4B4A4(reinterpret_cast<uint16_t*>(converted.data()), count);
            format = GL_RGBA;
            type = GL_UNSIGNED_SHORT_4_4_4_4;
        }
        if (!converted.empty()) data = converted.data();
    } else if (m_module->IsEs()) {
        // With no pixels nothing is converted, but OpenGL ES still checks that format and type fit
        // the internal format, so a legal pair is chosen even for bare storage.
        if (m_internalFormat == GL_RGBA8) format = GL_RGBA, type = GL_UNSIGNED_BYTE;
        if (m_internalFormat == GL_RGB8) format = GL_RGB, type = GL_UNSIGNED_BYTE;
        if (m_internalFormat == GL_RGBA4) format = GL_RGBA, type = GL_UNSIGNED_SHORT_4_4_4_4;
    }
    if (sub)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(m_internalFormat), width, height, 0, format, type, data);
}

// Returns false only when there are neither pixels nor registered storage under the name; a bad
// size or a GL error is reported through ThrowUserError. The steps are: look for shared storage,
// fit the size, choose a format, convert, upload, then register the name.
bool CGLTexture::Upload(const uint8_t* pixels, int width, int height, bool alpha, bool noDither) {
    m_module->MakeCurrent();
    std::string key = GetKey();
    bool named = !key.empty();
    uint16_t nameKey = named ? NameKey(key) : 0;
    // Registered storage wins over the caller's image: `pixels` is not read, which is why the null
    // test comes after this. A nameless texture never gets here and always has storage of its own.
    if (named && m_module->FindShared(nameKey)) {
        if (m_id) ReleaseGL();
        AdoptShared(nameKey);
        return true;
    }
    if (!pixels) return false;
    int displayBits = m_module->GetBits();
    if (width <= 0 || height <= 0) ThrowUserError("Unable to create Texture (%dx%dx%d)", width, height, displayBits);
    int newWidth = width, newHeight = height;
    // FitPowerOfTwo changes newWidth and newHeight in place. A false result only leads to the
    // warning, and the upload goes on with the fitted size.
    if (!FitPowerOfTwo(newWidth, newHeight))
        LogPrint("PERFORMANCE Warning in file [%s] : Size SHOULD be a power of 2 (is %dx%d). Resizing to (%dx%d)",
                 m_name.c_str(), width, height, newWidth, newHeight);
    if (m_id) ReleaseGL();

    // Textures with alpha follow the display depth and are never compressed, because this DXT1
    // format stores no alpha. For opaque ones compression, if switched on and supported, comes
    // before the display depth.
    enum class Format { A8R8G8B8, X8R8G8B8, A4R4G4B4, R5G6B5, Dxt1 } format;
    if (alpha)
        format = displayBits == 32 ? Format::A8R8G8B8 : Format::A4R4G4B4;
    else if (m_module->GetCompressTextures() && m_module->HasCompression())
        format = Format::Dxt1;
    else
        format = displayBits == 32 ? Format::X8R8G8B8 : Format::R5G6B5;
    bool thirtyTwo = format == Format::A8R8G8B8 || format == Format::X8R8G8B8;
    bool resized = newWidth != width || newHeight != height;

    std::vector<uint32_t> argb = ToArgb(pixels, width, height, alpha);
    std::vector<uint32_t> fitted;
    bool dither = false;
    // The 32-bit formats, and any format under noDither, keep their pixel values. The others pass
    // through the triangle filter even when the size is unchanged, and the 16-bit ones are then
    // packed with dithering. `argb` may be moved from here and must not be read afterwards.
    if (noDither || thirtyTwo) {
        // Without filtering a changed size is a copy into the top-left corner.
        fitted = resized ? CopyTopLeft(argb, width, height, newWidth, newHeight) : std::move(argb);
        dither = !noDither && resized;
    } else {
        fitted = ResampleTriangle(argb, width, height, newWidth, newHeight);
        dither = true;
    }

    ClearErrors();
    glGenTextures(1, &m_id);
    m_target = GL_TEXTURE_2D;
    glBindTexture(GL_TEXTURE_2D, m_id);
    // Only level 0 is ever filled. GL's default minifying filter expects a full mipmap chain, and
    // without these two settings the texture would count as incomplete and not be sampled
    // properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The rows are packed without padding. At GL's default alignment of 4 a 16-bit row of width 1,
    // which is 2 bytes long, would be read as 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    switch (format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        // Set before TransferIn, which picks the transfer layout from m_internalFormat. The same
        // order holds for the 4444 case below.
        m_internalFormat = format == Format::A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
        TransferIn(fitted.data(), newWidth, newHeight, false);
        m_bits = 32;
        break;
    case Format::A4R4G4B4: {
        m_internalFormat = GL_RGBA4;
        std::vector<uint16_t> packed = ToA4R4G4B4(fitted, newWidth, newHeight, dither);
        TransferIn(packed.data(), newWidth, newHeight, false);
        m_bits = 16;
        break;
    }
    case Format::R5G6B5: {
        m_internalFormat = Rgb565Format();
        std::vector<uint16_t> packed = ToR5G6B5(fitted, newWidth, newHeight, dither);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(m_internalFormat), newWidth, newHeight, 0, GL_RGB,
                     GL_UNSIGNED_SHORT_5_6_5, packed.data());
        m_bits = 16;
        break;
    }
    case Format::Dxt1: {
        m_internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        std::vector<uint8_t> blocks = EncodeDxt1(fitted, newWidth, newHeight);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, newWidth, newHeight, 0,
                               static_cast<GLsizei>(blocks.size()), blocks.data());
        m_compressed = true;
        // DXT1 packs 4x4 pixels into 8 bytes, so 64 bits over 16 pixels give 4 bits per pixel.
        m_bits = 4;
        break;
    }
    }
    m_module->InvalidateBindings();
    if (glGetError() != GL_NO_ERROR) {
        // The id is zeroed before the error is raised, so a later ReleaseGL does not delete the
        // name again. The message gives the fitted size, not the one asked for.
        glDeleteTextures(1, &m_id);
        m_id = 0;
        ThrowUserError("Unable to create Texture (%dx%dx%d)", newWidth, newHeight, displayBits);
    }
    m_width = newWidth;
    m_height = newHeight;
    // The shadow still holds the previous image; emptying it makes the next LockPixels read the
    // new one from GL.
    m_shadow.clear();
    // The name is registered only after the upload succeeded, so no other texture can adopt failed
    // storage. The record's framebuffer and depth stay 0, as this is not a render target.
    if (named) {
        CGLDevice::SharedTexture shared;
        shared.id = m_id;
        shared.target = GL_TEXTURE_2D;
        shared.width = m_width;
        shared.height = m_height;
        shared.bits = m_bits;
        shared.internalFormat = m_internalFormat;
        m_key = nameKey;
        m_module->AddSharedUser(nameKey, shared);
        m_shared = true;
    }
    return true;
}

bool CGLTexture::IsRegistered() {
    std::string key = GetKey();
    return !key.empty() && m_module->FindShared(NameKey(key)) != nullptr;
}

namespace {

// A target drawn into before anything clears it must not lose the scene to leftover depth: a new one
// starts black and at the far depth, as a target sharing the screen's cleared depth buffer would.
void ClearNewTarget() {
    // glClear obeys the colour mask, the depth mask and the scissor rectangle. All three are
    // opened so that the whole target is cleared, then put back as the renderer had them. The new
    // target's framebuffer must be bound.
    GLboolean colorMask[4], depthMask;
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // OpenGL ES has only the float version of this call, while older desktop OpenGL has only the
    // double one.
    if (CurrentGLIsEs()) glClearDepthf(1.0f); else glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(depthMask);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

}  // namespace

// Kind 0 makes a flat target with its own depth buffer, shared by name; kind 1 makes a cube map
// that uses the device's common depth buffer. Any other kind, a size of zero or less, or missing
// cube map support returns false, while GL failures are reported through ThrowUserError.
bool CGLTexture::CreateRenderTarget(int size, const char* name, int kind) {
    m_module->MakeCurrent();
    if (size <= 0) return false;
    std::string targetName = name ? name : "";
    if (kind == 0) {
        uint16_t key = NameKey(targetName);
        // An adopted target keeps the size it was registered with; `size` is not compared with it.
        if (!targetName.empty() && m_module->FindShared(key)) {
            if (m_id) ReleaseGL();
            m_name = targetName;
            AdoptShared(key);
            return true;
        }
        if (m_id) ReleaseGL();
        m_name = targetName;
        ClearErrors();
        bool deep = m_module->GetBits() == 32;
        m_internalFormat = deep ? GL_RGB8 : Rgb565Format();
        glGenTextures(1, &m_id);
        m_target = GL_TEXTURE_2D;
        glBindTexture(GL_TEXTURE_2D, m_id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        TransferIn(nullptr, size, size, false);
        m_module->InvalidateBindings();
        if (glGetError() != GL_NO_ERROR) ThrowUserError("Cannot create Renderable texture (1)");
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        // Attachments belong to the framebuffer being drawn into, so the target needs depth
        // storage of its own, made here at the texture's size.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_id, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Clearing an incomplete framebuffer is itself a GL error, so the clear waits for the
        // status check.
        if (complete) ClearNewTarget();
        // Drawing goes back to the back buffer before the result is tested, so that a failure does
        // not leave the new framebuffer bound.
        m_module->BindTarget(0, m_module->GetWidth(), m_module->GetHeight());
        if (glGetError() != GL_NO_ERROR || !complete) ThrowUserError("Cannot create Renderable texture (2)");
        m_width = m_height = size;
        m_bits = deep ? 32 : 16;
        if (!targetName.empty()) {
            CGLDevice::SharedTexture shared;
            // The target field keeps its default, GL_TEXTURE_2D. Framebuffer and depth buffer are
            // recorded too, so every user can draw into the texture and the last one can delete
            // all three objects.
            shared.id = m_id;
            shared.width = shared.height = size;
            shared.bits = m_bits;
            shared.internalFormat = m_internalFormat;
            shared.framebuffer = m_framebuffer;
            shared.depth = m_depth;
            m_key = key;
            m_module->AddSharedUser(key, shared);
            m_shared = true;
        }
        return true;
    }
    if (kind == 1) {
        // Cube targets take the name but are never registered, so each one has its own storage.
        if (!m_module->HasCubeMaps()) return false;
        if (m_id) ReleaseGL();
        m_name = targetName;
        ClearErrors();
        bool deep = m_module->GetBits() == 32;
        m_internalFormat = deep ? GL_RGB8 : Rgb565Format();
        glGenTextures(1, &m_id);
        m_target = GL_TEXTURE_CUBE_MAP;
        glBindTexture(GL_TEXTURE_CUBE_MAP, m_id);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The six face constants follow one another from positive X, so adding the index reaches
        // each face. A cube map is complete only if all faces have the same size and format.
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(m_internalFormat), size, size, 0,
                         GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        m_module->InvalidateBindings();
        if (glGetError() != GL_NO_ERROR) ThrowUserError("Cannot Cubemap texture.");
        // Has the common depth buffer made now instead of at the first SetCubeFace; the id is
        // fetched again there. The face framebuffer gets its attachments only when a face is
        // chosen.
        m_module->GetCubeDepth(size);
        glGenFramebuffers(1, &m_faceFramebuffer);
        m_cube = true;
        m_width = m_height = size;
        m_bits = deep ? 32 : 16;
        return true;
    }
    return false;
}

// Turns drawing to one face of the cube. The running scene is ended before the target changes and
// a new one begun on the face. Depth is cleared each time because all faces share one depth
// buffer, which still holds the previous face; colour is left alone.
void CGLTexture::SetCubeFace(int face) {
    if (!m_cube) ThrowUserError("Cannot set CubeMap level on standard texture.");
    m_module->MakeCurrent();
    m_module->EndScene();
    // Out-of-range faces go to the nearest valid one: -1 becomes 0 and 7 becomes 5.
    face = std::clamp(face, 0, 5);
    glBindFramebuffer(GL_FRAMEBUFFER, m_faceFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, m_id, 0);
    // The depth buffer belongs to the device, not to this texture, so it is asked for and attached
    // again on every call.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_module->GetCubeDepth(m_width));
    m_module->BindTarget(m_faceFramebuffer, m_width, m_height);
    m_module->BeginScene();
    m_module->Clear(kClearDepthOnly);
}

// Fills m_shadow with level 0 in the lock's layout, without padding between rows. On desktop
// OpenGL this leaves the texture bound, so the caller has to invalidate the device's bindings.
void CGLTexture::ReadPixelsToShadow() {
    const size_t count = static_cast<size_t>(m_width) * m_height;
    m_shadow.resize(count * static_cast<size_t>(LockBytes()));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!m_module->IsEs()) {
        GLenum format, type;
        int bytes;
        TransferFormat(format, type, bytes);
        glBindTexture(GL_TEXTURE_2D, m_id);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, m_shadow.data());
        return;
    }
    // OpenGL ES reads textures only through a framebuffer, as R,G,B,A bytes.
    GLint bound = 0;
    // The bound framebuffer is remembered and restored, since a lock may come while the renderer
    // is drawing into another target.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_id, 0);
    std::vector<uint8_t> rgba(count * 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteFramebuffers(1, &reader);
    if (LockBytes() == 4) {
        SwapRedBlue(rgba.data(), count);
        std::memcpy(m_shadow.data(), rgba.data(), rgba.size());
    } else if (m_internalFormat == GL_RGBA4) {
        auto* words = reinterpret_cast<uint16_t*>(m_shadow.data());
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &rgba[4 * i];
            // Keeps the top four bits of each channel and puts alpha first. R, G, B, A of FF, 80,
            // 10, F0 give the word 0xFF81.
            words[i] = static_cast<uint16_t>((p[3] >> 4) << 12 | (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    } else {
        RgbaToR5G6B5(rgba.data(), count, reinterpret_cast<uint16_t*>(m_shadow.data()));
    }
}

// Returns null when there is no storage, or for compressed and cube textures. The shadow is kept
// between locks and read from GL only when empty, except for render targets: drawing changes those
// without touching the shadow, so they are read every time.
void* CGLTexture::LockPixels(int* pitch) {
    if (!m_id || m_compressed || m_cube) return nullptr;
    m_module->MakeCurrent();
    if (m_shadow.empty() || m_framebuffer) {
        ReadPixelsToShadow();
        m_module->InvalidateBindings();
    }
    // Rows have no padding: 256 pixels take 512 bytes in a 16-bit format and 1024 in a 32-bit one.
    if (pitch) *pitch = m_width * LockBytes();
    return m_shadow.data();
}

// Sends the whole shadow back, whatever part was changed, and does nothing if LockPixels never
// filled it. The existing storage is overwritten, not replaced, so textures sharing it and
// framebuffers attached to it see the new pixels.
void CGLTexture::UnlockPixels() {
    if (!m_id || m_shadow.empty()) return;
    m_module->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, m_id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    TransferIn(m_shadow.data(), m_width, m_height, true);
    m_module->InvalidateBindings();
}

// Changes the caller's pixels in place and uploads nothing. The buffer must hold as many pixels as
// the texture, because the texture's size is used.
bool CGLTexture::DitherTo16(uint8_t* pixels, bool redFirst) {
    if (!pixels || m_width <= 0 || m_height <= 0) return false;
    DitherBgrTo16(pixels, m_width, m_height, m_module->GetColorMasks(), redFirst);
    return true;
}

// ---- vertex buffers ----

CGLVertexBuffer::~CGLVertexBuffer() {
    m_module->MakeCurrent();
    if (m_vertexBuffer) glDeleteBuffers(1, &m_vertexBuffer);
    if (m_indexBuffer) glDeleteBuffers(1, &m_indexBuffer);
}

// May be called again on the same object: the GL names are reused, while sizes, copies and flags
// start afresh. A vertex count of zero or less is an error.
bool CGLVertexBuffer::Create(bool writeOnly, int vertexCount, int indexCount, bool pointSprites) {
    m_module->MakeCurrent();
    if (vertexCount <= 0) ThrowUserError("Unable to create VerteBuffer");
    // A buffer without indices still gets one, so the array and GL's index buffer are never empty.
    // DrawIndexed rounds that count of 1 down to 0 and draws nothing.
    if (indexCount == 0) indexCount = 1;
    if (indexCount < 0 || indexCount > 0x7FFFFFF) ThrowUserError("Unable to create IndexBuffer (%d)", indexCount);
    size_t stride = pointSprites ? sizeof(PointVertex) : sizeof(RenderVertex);
    if (!m_vertexBuffer) glGenBuffers(1, &m_vertexBuffer);
    if (!m_indexBuffer) glGenBuffers(1, &m_indexBuffer);
    m_vertexCount = vertexCount;
    m_indexCount = indexCount;
    m_pointSprites = pointSprites;
    m_format = pointSprites ? kPointVertexFormat : kRenderVertexFormat;
    // GL gets the buffers' storage with their first upload (at the latest before the first draw). The
    // module's own copy of the vertices is only made when a lock needs one (see LockDiscard).
    if (m_mapped) UnmapVertices();
    // This follows the unmapping because UnmapVertices sets m_verticesUploaded itself. With no
    // copy and both flags clear, the next LockDiscard tries to map new storage, and a Lock gives
    // zeros.
    m_vertexBytes = static_cast<size_t>(vertexCount) * stride;
    m_vertices.reset();
    m_verticesDefined = false;
    m_verticesUploaded = false;
    // Indices may be written in part, so they start as zeros.
    m_indices.reset(new uint16_t[static_cast<size_t>(indexCount)]);
    std::memset(m_indices.get(), 0, static_cast<size_t>(indexCount) * sizeof(uint16_t));
    m_indicesUploaded = false;
    // All indices are zero and there is at least one vertex, so every index is in range.
    m_indicesValid = true;
    m_module->ForgetVertexArrays();
    return true;
}

// Returns the module's copy after making sure it holds the current vertices. If the vertices were
// written through a mapping, only GL has them and they are read back. OpenGL ES never maps, so
// that read, which it has no call for, is not reached there. The buffer must not be mapped.
uint8_t* CGLVertexBuffer::Vertices() {
    if (m_vertexBytes == 0) return nullptr;
    if (!m_vertices) m_vertices.reset(new uint8_t[m_vertexBytes]);
    if (!m_verticesDefined) {
        // What GL holds is what a reading lock must see; before any upload that is zeros.
        if (m_verticesUploaded) {
            m_module->MakeCurrent();
            glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_vertexBytes), m_vertices.get());
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        } else {
            std::memset(m_vertices.get(), 0, m_vertexBytes);
        }
    }
    m_verticesDefined = true;
    return m_vertices.get();
}

// Null means that the caller must use the module's copy instead. glBufferData with no data gives
// the buffer new storage, which is then mapped for writing only, so the caller must not read
// through the pointer.
void* CGLVertexBuffer::MapFreshStorage() {
    // WebGL has no mapping at all; OpenGL ES builds go through the module's copy.
    if (m_module->IsEs()) return nullptr;
    if (!CurrentGLHasExtension("GL_ARB_map_buffer_range") && CurrentGLVersion() < 30) return nullptr;
    m_module->MakeCurrent();
    ClearErrors();
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexBytes), nullptr, GL_DYNAMIC_DRAW);
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_vertexBytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // The mapping belongs to the buffer object, not to the binding, so it outlasts the unbinding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!mapped || glGetError() != GL_NO_ERROR) return nullptr;
    m_mapped = mapped;
    // The driver clears new storage as it makes it.
    m_lockedMemoryCached = m_vertexBytes <= kCachedStorageBytes;
    return mapped;
}

// Any pointer from LockDiscard is dead after this. When GL reports the contents lost,
// m_verticesUploaded stays false; callers that ignore the result depend on that, since Vertices
// then yields zeros and the next draw uploads them.
bool CGLVertexBuffer::UnmapVertices() {
    m_module->MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GLboolean kept = glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_mapped = nullptr;
    m_verticesUploaded = kept == GL_TRUE;
    return m_verticesUploaded;
}

// The memory's contents are undefined, so the caller must write every vertex it will draw. A
// repeated call while mapped gives the same pointer.
void* CGLVertexBuffer::LockDiscard() {
    if (m_vertexBytes == 0) ThrowUserError("Unable to lock VertexBuffer");
    if (m_mapped) return m_mapped;
    // The first fill of a buffer GL has no storage for yet is written straight into GL's storage, so a
    // scene's meshes are built once, in place, with no copy kept. Later fills go through the module's
    // copy: mapping storage the frame's queued draws still read would make the driver finish them first.
    if (!m_vertices && !m_verticesUploaded)
        if (void* mapped = MapFreshStorage()) return mapped;
    if (!m_vertices) m_vertices.reset(new uint8_t[m_vertexBytes]);
    // Set before the caller has written anything, so that Vertices does not replace the new data
    // with zeros or with GL's old contents at the upload.
    m_verticesDefined = true;
    m_lockedMemoryCached = false;
    return m_vertices.get();
}

// Unlike LockDiscard this keeps the contents. A mapping is ended first, as GL refuses to read back
// a mapped buffer; the Unlock that follows then uploads the copy.
void* CGLVertexBuffer::Lock() {
    if (m_vertexBytes == 0) ThrowUserError("Unable to lock VertexBuffer");
    if (m_mapped) UnmapVertices();
    return Vertices();
}

int CGLVertexBuffer::Unlock() {
    if (!m_vertexBuffer) return -1;
    m_module->MakeCurrent();
    if (m_mapped) {
        // GL may lose a mapped buffer's contents (the driver says so); the vertices then read as zeros.
        if (!UnmapVertices()) ThrowUserError("Unable to create VerteBuffer");
    } else {
        UploadVertices();
    }
    m_module->ForgetVertexArrays();
    return 0;
}

// Vertices runs before the bind because a read-back inside it unbinds GL_ARRAY_BUFFER. The whole
// buffer is sent with glBufferData, which replaces the storage, so draws already queued keep the
// old data.
void CGLVertexBuffer::UploadVertices() {
    ClearErrors();
    uint8_t* vertices = Vertices();
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexBytes), vertices, GL_DYNAMIC_DRAW);
    // With a buffer left bound, vertex pointers into caller memory would be taken as offsets into
    // that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Unable to create VerteBuffer");
    m_verticesUploaded = true;
}

// Null before Create. Changes to indices that GL already has reach it only through UnlockIndices.
uint16_t* CGLVertexBuffer::LockIndices() { return m_indices.get(); }

namespace {

// The largest of the indices, eight lanes at a time: a long mesh's faces are checked on every upload.
uint16_t LargestIndex(const uint16_t* indices, size_t count) {
    uint16_t lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t i = 0;
    // Blocks of eight first, then the rest one by one: with 11 indices the first loop takes 0 to 7
    // and the last one 8 to 10. An empty list gives 0.
    for (; i + 8 <= count; i += 8)
        for (size_t lane = 0; lane < 8; ++lane) lanes[lane] = std::max(lanes[lane], indices[i + lane]);
    uint16_t largest = *std::max_element(lanes, lanes + 8);
    for (; i < count; ++i) largest = std::max(largest, indices[i]);
    return largest;
}

}  // namespace

int CGLVertexBuffer::UnlockIndices() {
    if (!m_indexBuffer) return -1;
    m_module->MakeCurrent();
    UploadIndices();
    return 0;
}

void CGLVertexBuffer::UploadIndices() {
    // Indices past the vertices would make the driver read outside the buffer.
    uint16_t largest = m_indices ? LargestIndex(m_indices.get(), static_cast<size_t>(m_indexCount)) : 0;
    // With 4 vertices a largest index of 3 passes and 4 fails. The whole array counts, including
    // leftover indices that form no triangle.
    m_indicesValid = largest < m_vertexCount;
    ClearErrors();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_indexCount) * 2, m_indices.get(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Unable to create IndexBuffer (%d)", m_indexCount);
    m_indicesUploaded = true;
}

void CGLVertexBuffer::UploadBeforeDraw() {
    // A buffer drawn while still locked draws what the lock wrote so far.
    if (m_mapped) UnmapVertices();
    // The unmapping comes first because it decides this flag: contents GL has lost are uploaded
    // again as zeros. A buffer that was created but never locked also gets its zeros here.
    if (!m_verticesUploaded) UploadVertices();
    if (!m_indicesUploaded) UploadIndices();
}

// Counts vertices, not primitives. In a buffer of 100, a start of 90 with 10 vertices is drawn and
// with 11 is refused with -1. Point buffers are refused because their vertices have another
// layout.
int CGLVertexBuffer::DrawRange(PrimitiveType type, int firstVertex, int vertexCount) {
    if (m_pointSprites || firstVertex < 0 || vertexCount <= 0 || firstVertex + vertexCount > m_vertexCount) return -1;
    // Discarded draws count as success and return before the upload, which stays pending until a
    // draw is really made.
    if (m_module->AreDrawsDiscarded()) return 0;
    UploadBeforeDraw();
    m_module->DrawBuffer(m_vertexBuffer, 0, m_vertices.get(), nullptr, type, firstVertex, vertexCount, false, m_format);
    return 0;
}

// Draws the whole index list as triangles; the argument is ignored. Leftover indices are dropped,
// so 11 indices draw 9, or three triangles.
int CGLVertexBuffer::DrawIndexed(int) {
    if (m_pointSprites || !m_indicesValid) return -1;
    int count = m_indexCount - m_indexCount % 3;
    if (count <= 0 || m_module->AreDrawsDiscarded()) return 0;
    UploadBeforeDraw();
    m_module->DrawBuffer(m_vertexBuffer, m_indexBuffer, m_vertices.get(), m_indices.get(), kTriangleList, 0, count, false, m_format);
    return 0;
}

int CGLVertexBuffer::DrawPoints(int count) {
    if (!m_pointSprites) return -1;
    // A negative or too large count means all the points.
    if (count < 0 || count > m_vertexCount) count = m_vertexCount;
    if (count == 0 || m_module->AreDrawsDiscarded()) return 0;
    UploadBeforeDraw();
    m_module->DrawBuffer(m_vertexBuffer, 0, nullptr, nullptr, kPointList, 0, count, true, m_format);
    return 0;
}

// ---- 2D surfaces ----

bool CGLSurface2D::Create(int width, int height, int, int) {
    // The limit on each side keeps the largest surface, at 4 bytes per pixel, to 1 GiB. The last
    // two arguments are ignored.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) ThrowUserError("Unable to create 2D Surface.");
    m_width = width;
    m_height = height;
    // The pixel size follows the display: 32 bits on a 32-bit display, 16 on any other.
    m_bits = m_displayBits == 32 ? 32 : 16;
    // Starts the surface as zeros, also when it is created again; pointers from an earlier Lock
    // are then no longer valid.
    m_pixels.assign(static_cast<size_t>(width) * height * (m_bits / 8), 0);
    return true;
}

// Gives the surface's own memory, or null before Create. Rows have no padding, so 101 pixels at 16
// bits make a pitch of 202 bytes.
void* CGLSurface2D::Lock(int* pitch) {
    if (m_pixels.empty()) return nullptr;
    if (pitch) *pitch = m_width * (m_bits / 8);
    return m_pixels.data();
}
