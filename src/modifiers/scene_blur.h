// The SceneBlur modifier ("SceneBlur"): a second, low-resolution copy of the scene laid over the
// screen, showing tinted towards its edges.
#pragma once

#include <array>
#include <cstdint>

#include "engine/mdl_modifier.h"
#include "render/device_types.h"

class CTexture;

class CSceneBlur : public CMDLModifier {
public:
    static constexpr int kMinTextureSize = 64;

    CSceneBlur(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    CTexture* GetTarget() const { return m_target; }
    int GetTargetSize() const { return m_targetSize; }

private:
    float m_borderColor[4] = {0.3f, 0.0f, 0.3f, 0.0f};
    float m_borderAlpha = 0.8f;
    int32_t m_textureSize = 256;

    int m_targetSize = 0;
    CTexture* m_target = nullptr;
    std::array<RenderVertex, 6> m_fan{};
};
