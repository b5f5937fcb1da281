// The flash layer ("Flash"): the whole screen brightened additively, following the envelope.
#pragma once

#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;

class CFlash : public CEnvelopeLayer {
public:
    explicit CFlash(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawFlash(); }
    void DrawFalling() override { DrawFlash(); }
    void DrawStable() override { DrawFlash(); }

private:
    void DrawFlash();

    CTexture* m_texture = nullptr;
    Quad m_quad{};
};
