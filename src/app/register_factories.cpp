// Fills the dynamic-texture, modifier and layer factories, in that order.
#include "app/register_factories.h"

#include "engine/dyna_texture_factory.h"
#include "layers/layer_table.h"
#include "modifiers/modifier_table.h"

void RegisterFactories() {
    CDynaTextureFactory::RegisterTable();
    RegisterModifiers();
    RegisterLayers();
}
