// The dot layer ("DotEffect"): a scene player whose scene is rendered small and redrawn as a 64 x 64
// grid of dots, each as big as its pixel is bright.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "layers/mdl_player.h"

class CTexture;

class CDotEffect : public CMDLPlayer {
public:
    static constexpr int kSide = 64;
    static constexpr int kLevels = 31;  // a value's top: the low five bits of a pixel

    explicit CDotEffect(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    // The last frame's pixel values, row by row from the top.
    const std::array<uint8_t, kSide * kSide>& Values() const { return m_values; }
    CTexture* GetRenderTexture() const { return m_render; }

private:
    void ReadValues();
    void DrawDots();

    std::string m_textureFile;
    std::string m_alphaTexture;

    CTexture* m_render = nullptr;
    CTexture* m_dot = nullptr;
    std::array<uint8_t, kSide * kSide> m_values{};
};
