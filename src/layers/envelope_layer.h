// The base of the layers that fade in, hold and fade out.
#pragma once

#include "engine/envelope.h"
#include "engine/layer.h"

class CEnvelopeLayer : public CLayer {
public:
    explicit CEnvelopeLayer(CRenderDevice* device);

    // Effects call this first from their own Init.
    /* 2 */ void Init() override;
    /* 7 */ void Render(const FrameContext& frame) override;
    /* 8 */ virtual void DrawRising() {}
    /* 9 */ virtual void DrawFalling() {}
    /* 10 */ virtual void DrawStable() {}

    float GetIntensity() const { return m_envelope.intensity; }
    const Envelope& GetEnvelope() const { return m_envelope; }

protected:
    Envelope m_envelope;
    // The show time of the frame Render draws, for the phase draws.
    float m_frameTime = 0.0f;
};
