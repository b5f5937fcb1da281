// The module's device-made objects on OpenGL: textures, vertex/index buffers, 2D surfaces.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "render/device_objects.h"
#include "render/texture.h"

class CGLDevice;

class CGLTexture : public CTexture {
public:
    explicit CGLTexture(CGLDevice* device);
    ~CGLTexture() override;

    bool CreateRenderTarget(int size, const char* name, int kind) override;
    void* LockPixels(int* pitch = nullptr) override;
    void UnlockPixels() override;
    void SetCubeFace(int face) override;
    bool Upload(const uint8_t* pixels, int width, int height, bool alpha, bool noDither) override;
    bool IsRegistered() override;
    bool DitherTo16(uint8_t* pixels, bool redFirst) override;

    GLuint GetId() const { return m_id; }
    GLenum GetTarget() const { return m_target; }
    GLuint GetFramebuffer() const { return m_framebuffer; }
    bool IsRenderTarget() const { return m_framebuffer != 0 || m_cube; }

private:
    void AdoptShared(uint16_t key);
    void ReleaseGL();
    // GL pixel transfer of the texture's format (desktop OpenGL).
    void TransferFormat(GLenum& format, GLenum& type, int& bytes) const;
    // Level-0 pixels in the lock's layout (null: storage only) to GL, as new storage or over the old.
    void TransferIn(const void* pixels, int width, int height, bool sub);
    // Bytes per pixel the texture's lock gives (4, or 2 for 16-bit formats).
    int LockBytes() const;
    // The level-0 pixels into the shadow copy, in the lock's layout.
    void ReadPixelsToShadow();

    CGLDevice* m_module;
    GLuint m_id = 0;
    GLenum m_target = GL_TEXTURE_2D;
    GLenum m_internalFormat = GL_RGBA8;
    GLuint m_framebuffer = 0;
    GLuint m_depth = 0;
    GLuint m_faceFramebuffer = 0;
    bool m_cube = false;
    bool m_compressed = false;
    uint16_t m_key = 0;
    bool m_shared = false;  // counted in the module's registry under m_key
    std::vector<uint8_t> m_shadow;  // the pixels while (and after) locked
};

class CGLVertexBuffer : public CVertexBuffer {
public:
    explicit CGLVertexBuffer(CGLDevice* device) : m_module(device) {}
    ~CGLVertexBuffer() override;

    bool Create(bool writeOnly, int vertexCount, int indexCount, bool pointSprites) override;
    void* LockDiscard() override;
    void* Lock() override;
    int Unlock() override;
    int DrawRange(PrimitiveType type, int firstVertex, int vertexCount) override;
    int DrawIndexed(int unused = 0) override;
    int DrawPoints(int count = -1) override;
    // A format code, or a shader handle from LoadVertexShader to draw through that shader.
    void SetVertexFormat(uint32_t format) override { m_format = format; }
    uint16_t* LockIndices() override;
    int UnlockIndices() override;
    int GetIndexCount() override { return m_indexCount; }
    // The GL buffer names (benchmarks draw from them by hand).
    GLuint GetVertexBufferName() const { return m_vertexBuffer; }
    GLuint GetIndexBufferName() const { return m_indexBuffer; }

private:
    // The module's copy of the vertices, made on first need from what GL holds (zeros before any upload).
    uint8_t* Vertices();
    // Maps newly made GL storage for writing; null where the driver cannot.
    void* MapFreshStorage();
    // Gives a mapped buffer back to GL; false when the driver lost its contents.
    bool UnmapVertices();
    void UploadVertices();
    void UploadIndices();
    // A buffer drawn before its first upload draws its zeros.
    void UploadBeforeDraw();

    CGLDevice* m_module;
    GLuint m_vertexBuffer = 0;
    GLuint m_indexBuffer = 0;
    std::unique_ptr<uint8_t[]> m_vertices;
    void* m_mapped = nullptr;
    size_t m_vertexBytes = 0;
    bool m_verticesDefined = false;
    bool m_verticesUploaded = false;
    std::unique_ptr<uint16_t[]> m_indices;
    bool m_indicesUploaded = false;
    bool m_indicesValid = true;
    uint32_t m_format = kRenderVertexFormat;
};

class CGLSurface2D : public CSurface2D {
public:
    explicit CGLSurface2D(int displayBits) : m_displayBits(displayBits) {}
    bool Create(int width, int height, int unused1 = 0, int unused2 = 0) override;
    void* Lock(int* pitch) override;
    int Unlock() override { return 0; }

private:
    int m_displayBits;
    std::vector<uint8_t> m_pixels;
};

// Client-side or buffer vertex pointers for the RenderVertex layout from `base` (null offset for buffers).
void SetRenderVertexPointers(const void* base);
void SetPointVertexPointers(const void* base);
GLenum ToGLPrimitive(PrimitiveType type);
