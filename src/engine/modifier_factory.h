// The registry of scene modifiers, created by a scene player for the blocks nested in its CREATE.
#pragma once

#include <cstdint>

#include "engine/factory_registry.h"
#include "engine/mdl_modifier.h"

class CModifierFactory : public CFactoryRegistry<CMDLModifier, CRenderDevice*, CScene*, intptr_t> {
public:
    static CModifierFactory& Get();

    CMDLModifier* Create(CRenderDevice* device, CScene* scene, const std::string& name, intptr_t extra = 0) {
        return CFactoryRegistry::Create(name, device, scene, extra);
    }

    // A table row for a modifier class constructed from (device, scene).
    template <class Class>
    static constexpr CreateFunction Row() {
        return [](CRenderDevice* device, CScene* scene, intptr_t) -> CMDLModifier* { return new Class(device, scene); };
    }

private:
    CModifierFactory() : CFactoryRegistry("MDLModifier", "ModifiersFactoryStats.txt", "modifiers") {}
};

using ModifierRegistration = CModifierFactory::Registration;
