// The layer-effect registration table, in registration order: one row per layer class.
#include "layers/layer_table.h"

#include "engine/dyna_texture_factory.h"
#include "engine/layer_factory.h"
#include "layers/anim_gfx_layer.h"
#include "layers/cercles_layer.h"
#include "layers/dyna_tex_modifier.h"
#include "layers/flash.h"
#include "layers/focal_gfx.h"
#include "layers/gfx_layer.h"
#include "layers/gfx_slider.h"
#include "layers/infinite_zoom.h"
#include "layers/line_layer.h"
#include "layers/mdl_player.h"
#include "layers/parasites_layer.h"
#include "layers/ray_layer.h"
#include "layers/spline_layer.h"
#include "modifiers/modifier_table.h"

namespace {

// Rows read {"ScriptName", CLayerFactory::Row<CClassName>()}.
const LayerRegistration kLayerTable[] = {
    {"Flash", CLayerFactory::Row<CFlash>()},
    {"GFXLayer", CLayerFactory::Row<CGfxLayer>()},
    {"MDLPlayer", CLayerFactory::Row<CMDLPlayer>()},
    {"FocalGFX", CLayerFactory::Row<CFocalGFX>()},
    {"LineLayer", CLayerFactory::Row<CLineLayer>()},
    {"RayLayer", CLayerFactory::Row<CRayLayer>()},
    {"ParasitesLayer", CLayerFactory::Row<CParasitesLayer>()},
    {"InfiniteZoom", CLayerFactory::Row<CInfiniteZoom>()},
    {"AnimGFXLayer", CLayerFactory::Row<CAnimGfxLayer>()},
    {"DynaTexture", CLayerFactory::Row<CDynaTexModifier>()},
    {"SplineLayer", CLayerFactory::Row<CSplineLayer>()},
    {"GFXSlider", CLayerFactory::Row<CGfxSlider>()},
    {"CerclesLayer", CLayerFactory::Row<CCerclesLayer>()},
};

}  // namespace

void RegisterLayers() { CLayerFactory::Get().RegisterTable(kLayerTable); }

void RegisterFactories() {
    CDynaTextureFactory::RegisterTable();
    RegisterModifiers();
    RegisterLayers();
}
