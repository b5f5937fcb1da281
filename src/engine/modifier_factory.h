// The registry of scene modifiers, created by a scene player for the blocks nested in its CREATE.
#pragma once

#include <cstdint>

#include "engine/factory_registry.h"
#include "engine/mdl_modifier.h"

class CModifierFactory : public CFactoryRegistry<CMDLModifier, void*, void*, intptr_t> {
public:
    static CModifierFactory& Get();

    CMDLModifier* Create(void* owner, void* context, const std::string& name, intptr_t extra = 0) {
        return CFactoryRegistry::Create(name, owner, context, extra);
    }

    // A table row for a modifier class constructed from (owner, context).
    template <class Class>
    static constexpr CreateFunction Row() {
        return [](void* owner, void* context, intptr_t) -> CMDLModifier* { return new Class(owner, context); };
    }

private:
    CModifierFactory() : CFactoryRegistry("MDLModifier", "ModifiersFactoryStats.txt", "modifiers") {}
};

using ModifierRegistration = CModifierFactory::Registration;
