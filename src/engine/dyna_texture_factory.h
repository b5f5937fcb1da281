// The registry of procedural texture effects ("Fire", "Plasma", "Water") that textures are driven by.
#pragma once

#include "engine/factory_registry.h"
#include "render/dynamic_texture.h"

class CTexture;

class CDynaTextureFactory : public CFactoryRegistry<CDynamicTextureEffect, CTexture*> {
public:
    static CDynaTextureFactory& Get();

    CDynamicTextureEffect* Create(CTexture* owner, const std::string& name) { return CFactoryRegistry::Create(name, owner); }

    template <class Class>
    static constexpr CreateFunction Row() {
        return &CreateInstance<Class, CDynamicTextureEffect, CTexture*>;
    }

    // Fills the registry from its table and lets textures create their effects through it.
    static void RegisterTable();

private:
    // No usage report for dynamic textures.
    CDynaTextureFactory() : CFactoryRegistry("DynaTexture", nullptr, "dynamic textures") {}
};

using DynaTextureRegistration = CDynaTextureFactory::Registration;
