// The dynamic-texture tuner ("DynaTexture"): hands its extra parameters to a dynamic texture found by name.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"

class CDynaTexModifier : public CEnvelopeLayer {
public:
    explicit CDynaTexModifier(CRenderDevice* device);

    // No envelope: the LifeTime stays the script's (for ever by default).
    void Init() override;

private:
    std::string m_textureName;
};
