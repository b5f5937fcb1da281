// Phase dispatch of the envelope modifiers.
#include "modifiers/envelope_modifier.h"

// Sends each Render and PreRender to the hook of the phase that the envelope finds for the current
// local time. The two passes evaluate the phase separately, and both rely on Init having run.
CEnvelopeModifier::CEnvelopeModifier(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindFloat("RisingTime", &m_envelope.risingTime);
    BindFloat("FallingTime", &m_envelope.fallingTime);
    BindFloat("StableTime", &m_envelope.stableTime);
}

void CEnvelopeModifier::Init() {
    InitBase();
    // Derived once from the bound times, so those must be set before Init.
    m_lifeTime = m_envelope.Derive();
}

void CEnvelopeModifier::Render(const FrameContext& frame) {
    switch (m_envelope.Evaluate(m_localTime)) {
        case Envelope::Phase::Rising: DrawRising(); break;
        case Envelope::Phase::Stable: DrawStable(); break;
        case Envelope::Phase::Falling: DrawFalling(); break;
    }
}

void CEnvelopeModifier::PreRender(const FrameContext& frame) {
    switch (m_envelope.Evaluate(m_localTime)) {
        case Envelope::Phase::Rising: PreRising(); break;
        case Envelope::Phase::Stable: PreStable(); break;
        case Envelope::Phase::Falling: PreFalling(); break;
    }
}
