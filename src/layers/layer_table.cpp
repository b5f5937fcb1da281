// The layer-effect registration table, in registration order: one row per layer class.
#include "layers/layer_table.h"

#include "engine/layer_factory.h"
#include "layers/anim_gfx_layer.h"
#include "layers/cercles_layer.h"
#include "layers/dot_effect.h"
#include "layers/dyna_tex_modifier.h"
#include "layers/flash.h"
#include "layers/focal_gfx.h"
#include "layers/focal_mdl.h"
#include "layers/gfx_layer.h"
#include "layers/gfx_slider.h"
#include "layers/infinite_zoom.h"
#include "layers/line_layer.h"
#include "layers/mdl_player.h"
#include "layers/metaball_layer.h"
#include "layers/ondule_gfx_layer.h"
#include "layers/parasites_layer.h"
#include "layers/particles_layer.h"
#include "layers/plasma_uv_layer.h"
#include "layers/ray_layer.h"
#include "layers/spline_layer.h"
#include "layers/star_field.h"
#include "layers/text_layer.h"
#include "layers/trou_du_vers.h"
#include "layers/water_text_layer.h"

namespace {

// Rows read {"ScriptName", CLayerFactory::Row<CClassName>()}.
const LayerRegistration kLayerTable[] = {
    {"Flash", CLayerFactory::Row<CFlash>()},
    {"GFXLayer", CLayerFactory::Row<CGfxLayer>()},
    {"MDLPlayer", CLayerFactory::Row<CMDLPlayer>()},
    {"WaterText", CLayerFactory::Row<CWaterTextLayer>()},
    {"FocalMDL", CLayerFactory::Row<CFocalMDL>()},
    {"FocalGFX", CLayerFactory::Row<CFocalGFX>()},
    {"MetaballLayer", CLayerFactory::Row<CMetaballLayer>()},
    {"DotEffect", CLayerFactory::Row<CDotEffect>()},
    {"TextLayer", CLayerFactory::Row<CTextLayer>()},
    {"LineLayer", CLayerFactory::Row<CLineLayer>()},
    {"RayLayer", CLayerFactory::Row<CRayLayer>()},
    {"ParasitesLayer", CLayerFactory::Row<CParasitesLayer>()},
    {"OnduleGFXLayer", CLayerFactory::Row<COnduleGfxLayer>()},
    {"InfiniteZoom", CLayerFactory::Row<CInfiniteZoom>()},
    {"StarField", CLayerFactory::Row<CStarField>()},
    {"AnimGFXLayer", CLayerFactory::Row<CAnimGfxLayer>()},
    {"TrouDuVers", CLayerFactory::Row<CTrouDuVers>()},
    {"ParticlesLayer", CLayerFactory::Row<CParticlesLayer>()},
    {"DynaTexture", CLayerFactory::Row<CDynaTexModifier>()},
    {"PlasmaUVLayer", CLayerFactory::Row<CPlasmaUVLayer>()},
    {"SplineLayer", CLayerFactory::Row<CSplineLayer>()},
    {"GFXSlider", CLayerFactory::Row<CGfxSlider>()},
    {"CerclesLayer", CLayerFactory::Row<CCerclesLayer>()},
};

}  // namespace

void RegisterLayers() { CLayerFactory::Get().RegisterTable(kLayerTable); }
