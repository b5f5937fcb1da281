// The registry of layer effects: CREATE blocks name them ("GFXLayer", "Flash" ...).
#pragma once

#include "engine/factory_registry.h"
#include "engine/layer.h"

class CRenderDevice;

class CLayerFactory : public CFactoryRegistry<CLayer, CRenderDevice*> {
public:
    static CLayerFactory& Get();

    CLayer* Create(CRenderDevice* device, const std::string& name) { return CFactoryRegistry::Create(name, device); }

    // A table row's create function for a layer class constructed from the device.
    template <class Class>
    static constexpr CreateFunction Row() {
        return &CreateInstance<Class, CLayer, CRenderDevice*>;
    }

private:
    CLayerFactory() : CFactoryRegistry("LayerEffect", "LayerFactoryStats.txt", "layers") {}
};

using LayerRegistration = CLayerFactory::Registration;
