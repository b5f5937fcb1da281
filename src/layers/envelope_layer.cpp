// Phase dispatch of the envelope layers.
#include "layers/envelope_layer.h"

// Turns the local time into a rising, stable or falling phase and calls the matching draw.
// Evaluate runs before the draw.
CEnvelopeLayer::CEnvelopeLayer(CRenderDevice* device) : CLayer(device) {
    BindFloat("RisingTime", &m_envelope.risingTime);
    BindFloat("FallingTime", &m_envelope.fallingTime);
    BindFloat("StableTime", &m_envelope.stableTime);
}

void CEnvelopeLayer::Init() {
    m_baseTime = CreatedAt();
    // Replaces any LifeTime set earlier, so the three phase times decide when the layer ends.
    m_lifeTime = m_envelope.Derive();
}

void CEnvelopeLayer::Render(const FrameContext& frame) {
    m_frameTime = frame.now;
    switch (m_envelope.Evaluate(m_localTime)) {
        case Envelope::Phase::Rising: DrawRising(); break;
        case Envelope::Phase::Stable: DrawStable(); break;
        case Envelope::Phase::Falling: DrawFalling(); break;
    }
}
