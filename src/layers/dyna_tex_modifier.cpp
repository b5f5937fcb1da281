// The dynamic-texture tuner ("DynaTexture"): hands its extra parameters to a dynamic texture found by name.
#include "layers/dyna_tex_modifier.h"

#include "base/error.h"
#include "render/device.h"
#include "render/texture.h"

CDynaTexModifier::CDynaTexModifier(CRenderDevice* device) : CEnvelopeLayer(device) {
    BindString("TextureName", &m_textureName);
}

void CDynaTexModifier::Init() {
    CTexture* texture = m_device->FindDynamicTexture(m_textureName.c_str());
    CDynamicTextureEffect* effect =
        FoundOrReport(texture ? texture->GetDynamicEffect() : nullptr, "CDynaTexModifier: Cannot find texture", m_textureName);
    for (const auto& [name, value] : m_extraParams) effect->SetParam(name.c_str(), value.c_str(), CreatedAt());
}
