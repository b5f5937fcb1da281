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

// Rows read {"ScriptName", CLayerFactory::Row<CClassName>(), "CClassName"}: the made object answers both names.
const LayerRegistration kLayerTable[] = {
    {"Flash", CLayerFactory::Row<CFlash>(), "CFlash"},
    {"GFXLayer", CLayerFactory::Row<CGfxLayer>(), "CGfxLayer"},
    {"MDLPlayer", CLayerFactory::Row<CMDLPlayer>(), "CMDLPlayer"},
    {"WaterText", CLayerFactory::Row<CWaterTextLayer>(), "CWaterTextLayer"},
    {"FocalMDL", CLayerFactory::Row<CFocalMDL>(), "CFocalMDL"},
    {"FocalGFX", CLayerFactory::Row<CFocalGFX>(), "CFocalGFX"},
    {"MetaballLayer", CLayerFactory::Row<CMetaballLayer>(), "CMetaballLayer"},
    {"DotEffect", CLayerFactory::Row<CDotEffect>(), "CDotEffect"},
    {"TextLayer", CLayerFactory::Row<CTextLayer>(), "CTextLayer"},
    {"LineLayer", CLayerFactory::Row<CLineLayer>(), "CLineLayer"},
    {"RayLayer", CLayerFactory::Row<CRayLayer>(), "CRayLayer"},
    {"ParasitesLayer", CLayerFactory::Row<CParasitesLayer>(), "CParasitesLayer"},
    {"OnduleGFXLayer", CLayerFactory::Row<COnduleGfxLayer>(), "COnduleGfxLayer"},
    {"InfiniteZoom", CLayerFactory::Row<CInfiniteZoom>(), "CInfiniteZoom"},
    {"StarField", CLayerFactory::Row<CStarField>(), "CStarField"},
    {"AnimGFXLayer", CLayerFactory::Row<CAnimGfxLayer>(), "CAnimGfxLayer"},
    {"TrouDuVers", CLayerFactory::Row<CTrouDuVers>(), "CTrouDuVers"},
    {"ParticlesLayer", CLayerFactory::Row<CParticlesLayer>(), "CParticlesLayer"},
    {"DynaTexture", CLayerFactory::Row<CDynaTexModifier>(), "CDynaTexModifier"},
    {"PlasmaUVLayer", CLayerFactory::Row<CPlasmaUVLayer>(), "CPlasmaUVLayer"},
    {"SplineLayer", CLayerFactory::Row<CSplineLayer>(), "CSplineLayer"},
    {"GFXSlider", CLayerFactory::Row<CGfxSlider>(), "CGfxSlider"},
    {"CerclesLayer", CLayerFactory::Row<CCerclesLayer>(), "CCerclesLayer"},
};

}  // namespace

// Hands the layer factory a constant table that ties each script name to the means of making its
// class and to that class's name as text. The two names can differ: "DynaTexture" makes a
// CDynaTexModifier and "WaterText" a CWaterTextLayer, so neither can be worked out from the other.
// A new layer needs its header included above and a row of its own. The compiler checks the class
// in the template argument but not the two strings, which have to be kept in step by hand. The
// table has static storage, so its rows and strings stay valid for the whole run.
void RegisterLayers() { CLayerFactory::Get().RegisterTable(kLayerTable); }
