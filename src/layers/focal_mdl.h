// The focal scene layer ("FocalMDL"): a 3D scene, overlaid with a low-resolution copy of itself seen
// through an alpha mask.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CScene;
class CTexture;

class CFocalMDL : public CEnvelopeLayer {
public:
    explicit CFocalMDL(CRenderDevice* device);
    ~CFocalMDL() override;

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawFocal(); }
    void DrawFalling() override { DrawFocal(); }
    void DrawStable() override { DrawFocal(); }

    CScene* GetScene() const { return m_scene.get(); }
    CTexture* GetRenderTexture() const { return m_render; }
    CTexture* GetMaskTexture() const { return m_mask; }

    static constexpr int kRenderSize = 64;

private:
    void DrawFocal();

    std::string m_alphaMap;
    std::string m_file;

    std::unique_ptr<CScene> m_scene;
    CTexture* m_render = nullptr;
    CTexture* m_mask = nullptr;
    Quad m_quad{};
};
