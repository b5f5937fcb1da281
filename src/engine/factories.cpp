// The three registries, alive from start-up to program exit (their destructors write the usage reports).
#include "engine/dyna_texture_factory.h"
#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"

CLayerFactory& CLayerFactory::Get() {
    static CLayerFactory factory;
    return factory;
}

CModifierFactory& CModifierFactory::Get() {
    static CModifierFactory factory;
    return factory;
}

CDynaTextureFactory& CDynaTextureFactory::Get() {
    static CDynaTextureFactory factory;
    return factory;
}
