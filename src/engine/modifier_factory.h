// The registry of scene modifiers, created by a scene player for the blocks nested in its CREATE.
#pragma once

#include "engine/factory_registry.h"
#include "engine/mdl_modifier.h"

class CModifierFactory : public CFactoryRegistry<CMDLModifier, CRenderDevice*, CScene*> {
public:
    static CModifierFactory& Get();

    CMDLModifier* Create(CRenderDevice* device, CScene* scene, const std::string& name) {
        return CFactoryRegistry::Create(name, device, scene);
    }

    // A table row's create function for a modifier class constructed from (device, scene).
    template <class Class>
    static constexpr CreateFunction Row() {
        return &CreateInstance<Class, CMDLModifier, CRenderDevice*, CScene*>;
    }

private:
    CModifierFactory() : CFactoryRegistry("MDLModifier", "ModifiersFactoryStats.txt", "modifiers") {}
};

using ModifierRegistration = CModifierFactory::Registration;
