// Base of the procedural texture effects (Fire, Plasma, Water): parameters, palette, timing and writing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/engine_object.h"
#include "render/dynamic_texture.h"
#include "render/texel_palette.h"

class CTexture;

// The locked pixels of a texture (or any buffer laid out like one).
struct TexelView {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
    TexelFormat format = TexelFormat::Argb8888;

    uint32_t Get(int x, int y) const;
    void Set(int x, int y, uint32_t texel) const;
};

class CTextureEffect : public CDynamicTextureEffect, public CEngineObject {
public:
    // The texture must already have its size and format.
    explicit CTextureEffect(CTexture* texture);
    ~CTextureEffect() override;

    virtual std::string Describe() const { return "N/A"; }
    // Recomputes and rewrites the texture once UpdateInterval seconds have passed since the last update.
    void Update(float now) override;
    // Unknown names stop the show with the list of declared names.
    bool SetParam(const char* name, const char* value, float now) override;

    // The computing and writing halves of an update, usable on plain memory.
    virtual void Step(float now) = 0;
    virtual void Write(const TexelView& view) = 0;

    CTexelPalette& GetPalette() { return m_palette; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    TexelFormat GetFormat() const { return m_palette.GetFormat(); }

protected:
    enum class ParamType { Int, Float, String, Bool };
    void BindParam(const char* name, ParamType type, void* field, std::function<void(float now)> changed = {});

    // Locks the texture, writes it, unlocks it; nothing when the texture has no pixels.
    void WriteTexture();
    // Copies the texture's current alpha of every pixel (SrcSatAlpha).
    void SaveAlpha();
    bool LockView(TexelView& view);
    void UnlockView();

    // The pixel's alpha clipped to the saved alpha (SrcSatAlpha), its colour left as it is.
    uint32_t SaturateAlpha(uint32_t texel, uint32_t paletteTexel, size_t pixelIndex) const {
        uint32_t alpha = AlphaOf(GetFormat(), paletteTexel);
        uint32_t saved = pixelIndex < m_savedAlpha.size() ? m_savedAlpha[pixelIndex] : alpha;
        return WithAlpha(GetFormat(), texel, alpha < saved ? alpha : saved);
    }

    CTexture* m_texture;
    int m_width = 0;
    int m_height = 0;
    CTexelPalette m_palette;
    float m_lastUpdate = 0.0f;
    std::vector<uint8_t> m_savedAlpha;  // in the format's own alpha units

    // Parameters every effect declares.
    float m_updateInterval = 0.001f;
    std::string m_paletteText;
    bool m_affectColor = true;
    bool m_affectAlpha = true;
    bool m_srcSatAlpha = false;

private:
    struct Param {
        std::string name;
        ParamType type;
        void* field;
        std::function<void(float now)> changed;
    };
    std::vector<Param> m_params;  // sorted by name key
};
