// The dynamic-texture tuner ("DynaTexture"): hands its extra parameters to a dynamic texture found by name.
#include "layers/dyna_tex_modifier.h"

#include "base/error.h"
#include "render/device.h"
#include "render/texture.h"

CDynaTexModifier::CDynaTexModifier(CRenderDevice* device, const std::vector<ScriptEvent>* creationChildren)
    : CEnvelopeLayer(device, creationChildren) {
    BindString("TextureName", &m_textureName);
}

void CDynaTexModifier::Init() {
    CTexture* texture = m_device->FindDynamicTexture(m_textureName.c_str());
    CDynamicTextureEffect* effect = texture ? texture->GetDynamicEffect() : nullptr;
    if (!effect) ThrowUserError("CDynaTexModifier: Cannot find texture [%s]", m_textureName.c_str());
    for (const auto& [name, value] : m_extraParams) effect->SetParam(name.c_str(), value.c_str());
}
