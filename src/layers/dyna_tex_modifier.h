// The dynamic-texture tuner ("DynaTexture"): hands its extra parameters to a dynamic texture found by name.
#pragma once

#include <string>
#include <vector>

#include "layers/envelope_layer.h"

class CDynaTexModifier : public CEnvelopeLayer {
public:
    CDynaTexModifier(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren);

    // No envelope: the LifeTime stays the script's (for ever by default).
    void Init() override;
    void Release() override {}
    const char* GetClassName() const override { return "CDynaTexModifier"; }

private:
    std::string m_textureName;
};
