// The registry of layer effects: CREATE blocks name them ("GFXLayer", "Flash" ...).
#pragma once

#include <vector>

#include "engine/factory_registry.h"
#include "engine/layer.h"
#include "engine/script_event.h"

class CRenderDevice;

class CLayerFactory : public CFactoryRegistry<CLayer, CRenderDevice*, const std::vector<ScriptEvent>*> {
public:
    static CLayerFactory& Get();

    CLayer* Create(CRenderDevice* device, const std::vector<ScriptEvent>* children, const std::string& name) {
        return CFactoryRegistry::Create(name, device, children);
    }

    // A table row for a layer class: {"GFXLayer", LayerRow<CGfxLayer>()}.
    template <class Class>
    static constexpr CreateFunction Row() {
        return &CreateInstance<Class, CLayer, CRenderDevice*, const std::vector<ScriptEvent>*>;
    }

private:
    CLayerFactory() : CFactoryRegistry("LayerEffect", "LayerFactoryStats.txt", "layers") {}
};

using LayerRegistration = CLayerFactory::Registration;
