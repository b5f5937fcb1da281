// The layer-effect registration table, in registration order: one row per layer class.
#include "layers/layer_table.h"

#include <span>

#include "engine/dyna_texture_factory.h"
#include "engine/layer_factory.h"
#include "modifiers/modifier_table.h"

namespace {

// Rows read {"ScriptName", CLayerFactory::Row<CClassName>()}.
const std::span<const LayerRegistration> kLayerTable = {};

}  // namespace

void RegisterLayers() { CLayerFactory::Get().RegisterTable(kLayerTable); }

void RegisterFactories() {
    CDynaTextureFactory::RegisterTable();
    RegisterModifiers();
    RegisterLayers();
}
