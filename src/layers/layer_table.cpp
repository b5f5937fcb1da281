// The layer-effect registration table, in registration order: one row per layer class.
#include "layers/layer_table.h"

#include "engine/dyna_texture_factory.h"
#include "engine/layer_factory.h"
#include "layers/flash.h"
#include "layers/focal_gfx.h"
#include "layers/gfx_layer.h"
#include "layers/line_layer.h"
#include "layers/parasites_layer.h"
#include "layers/ray_layer.h"
#include "modifiers/modifier_table.h"

namespace {

// Rows read {"ScriptName", CLayerFactory::Row<CClassName>()}.
const LayerRegistration kLayerTable[] = {
    {"Flash", CLayerFactory::Row<CFlash>()},
    {"GFXLayer", CLayerFactory::Row<CGfxLayer>()},
    {"FocalGFX", CLayerFactory::Row<CFocalGFX>()},
    {"LineLayer", CLayerFactory::Row<CLineLayer>()},
    {"RayLayer", CLayerFactory::Row<CRayLayer>()},
    {"ParasitesLayer", CLayerFactory::Row<CParasitesLayer>()},
};

}  // namespace

void RegisterLayers() { CLayerFactory::Get().RegisterTable(kLayerTable); }

void RegisterFactories() {
    CDynaTextureFactory::RegisterTable();
    RegisterModifiers();
    RegisterLayers();
}
