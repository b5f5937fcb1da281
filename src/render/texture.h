// The texture object: loading by name with sharing, alpha maps and power-of-two fitting; the graphics
// half (upload, render targets, locking) is supplied by the render module.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/dynamic_texture.h"

class CPicturePrefetch;
class CRenderDevice;

// Decodes one image file into 24-bit blue-green-red pixels, rows packed; raises the decoder's message.
using TextureLoader = void (*)(const std::string& fileName, std::vector<unsigned char>& pixels, int& width, int& height);

class CTexture {
public:
    explicit CTexture(CRenderDevice* device);

    /* 0 */ virtual ~CTexture();
    // kind 0: square render target (shared by name when registered); kind 1: cube render target.
    /* 1 */ virtual bool CreateRenderTarget(int size, const char* name, int kind) = 0;
    /* 2 */ virtual void* LockPixels(int* pitch = nullptr) = 0;
    /* 3 */ virtual void UnlockPixels() = 0;
    /* 4 */ virtual void SetCubeFace(int face) = 0;
    // pixels: 24-bit B,G,R or with alpha 32-bit B,G,R,A; null shares the texture registered under the key.
    /* 5 */ virtual bool Upload(const uint8_t* pixels, int width, int height, bool alpha, bool noDither) = 0;
    /* 6 */ virtual bool IsRegistered() = 0;
    /* 7 */ virtual bool DitherTo16(uint8_t* pixels, bool redFirst) = 0;

    void SetAlphaMap(const char* fileName, int value);
    // Pictures already decoded in `decoded` are taken from it rather than decoded again.
    bool Load(const char* fileName, CPicturePrefetch* decoded = nullptr);
    // Decodes by extension; raises the unsupported-type error for an unknown one.
    static bool LoadGFX(const char* fileName, std::vector<uint8_t>& pixels, int& width, int& height);
    // True when a loader reads files of this name's extension.
    static bool IsPictureName(const std::string& fileName);
    // Nearest power of two per dimension, capped at the device's maximum; true when nothing changed.
    bool FitPowerOfTwo(int& width, int& height);
    void CreateDynamic(const char* textureName, const char* effectName);
    // Steps the texture's procedural effect at now, the show time of the frame.
    void UpdateDynamic(float now);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBits() const { return m_bits; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetAlphaMapName() const { return m_alphaMapName; }
    int GetAlphaMapValue() const { return m_alphaMapValue; }
    // The sharing key text: name followed by the alpha map name.
    std::string GetKey() const { return m_name + m_alphaMapName; }
    CRenderDevice* GetDevice() const { return m_device; }
    CDynamicTextureEffect* GetDynamicEffect() const { return m_dynamicEffect; }
    const std::string& GetDynamicName() const { return m_dynamicName; }
    bool HasAlphaMap() const { return !m_alphaMapName.empty(); }

    // Loaders by lower-case extension: "png" and "jpg" decode through the image decoders; tests may add more.
    static void RegisterLoader(const std::string& extension, TextureLoader loader);
    static void SetDynamicTextureCreator(DynamicTextureCreator creator);

    // Gives each colour pixel (B,G,R) the alpha of the alpha image (first byte), nearest-neighbour
    // when the sizes differ. Output is B,G,R,A.
    static std::vector<uint8_t> MergeAlpha(const std::vector<uint8_t>& color, int width, int height,
                                           const std::vector<uint8_t>& alpha, int alphaWidth, int alphaHeight);

protected:
    CRenderDevice* m_device;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    std::string m_name;
    std::string m_alphaMapName;
    int m_alphaMapValue = 0;
    int m_alphaWidth = 0;
    int m_alphaHeight = 0;
    CDynamicTextureEffect* m_dynamicEffect = nullptr;
    std::string m_dynamicName;
    std::string m_dynamicEffectName;
};

// Lower-cased file name after its last "\" or "/".
std::string TextureBaseName(const char* fileName);
// The file name after its last "\" or "/", case kept: the name an alpha map is decoded by.
std::string AlphaMapBaseName(const char* fileName);

// A texture made by the device, with an alpha map (value 255) when one is named, then loaded. A load
// that answers false leaves the texture empty: the effect draws without an image.
CTexture* MakeTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap);
