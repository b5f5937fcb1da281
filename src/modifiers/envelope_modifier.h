// The base of the scene modifiers that fade in, hold and fade out.
#pragma once

#include "engine/envelope.h"
#include "engine/mdl_modifier.h"

// Splits a modifier's life into rising, stable and falling phases, with a draw hook and a pre-draw
// hook for each that do nothing unless overridden. An overriding Init must call this one first,
// since it prepares the envelope.
class CEnvelopeModifier : public CMDLModifier {
public:
    CEnvelopeModifier(CRenderDevice* device, CScene* scene);

    /* 2 */ void Init() override;
    /* 7 */ void Render(const FrameContext& frame) override;
    /* 8 */ void PreRender(const FrameContext& frame) override;
    /* 9 */ virtual void DrawRising() {}
    /* 10 */ virtual void DrawFalling() {}
    /* 11 */ virtual void DrawStable() {}
    /* 12 */ virtual void PreRising() {}
    /* 13 */ virtual void PreFalling() {}
    /* 14 */ virtual void PreStable() {}

    float GetIntensity() const { return m_envelope.intensity; }
    const Envelope& GetEnvelope() const { return m_envelope; }

protected:
    Envelope m_envelope;
};
