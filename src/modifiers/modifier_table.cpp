// The scene-modifier registration table, in registration order: one row per modifier class.
#include "modifiers/modifier_table.h"

#include <span>

#include "engine/modifier_factory.h"
#include "modifiers/3d_sound.h"
#include "modifiers/anim_gfx.h"
#include "modifiers/camera_fade.h"
#include "modifiers/depth_effect.h"
#include "modifiers/dyna_light.h"
#include "modifiers/eclosion.h"
#include "modifiers/fire_works.h"
#include "modifiers/flies.h"
#include "modifiers/focal_depth.h"
#include "modifiers/fog_modifier.h"
#include "modifiers/glow2.h"
#include "modifiers/glow_effect.h"
#include "modifiers/lens_deform.h"
#include "modifiers/mercure.h"
#include "modifiers/mesh_contour.h"
#include "modifiers/mesh_hunz.h"
#include "modifiers/mesh_modifier.h"
#include "modifiers/object_rays.h"
#include "modifiers/ondes_radio.h"
#include "modifiers/particles.h"
#include "modifiers/rain_box.h"
#include "modifiers/scene_blur.h"
#include "modifiers/stencil_shadow.h"
#include "modifiers/volumetric.h"
#include "modifiers/water_plane.h"

namespace {

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>()}.
const ModifierRegistration kModifierTable[] = {
    {"Flies", CModifierFactory::Row<CFlies>()},
    {"GlowEffect", CModifierFactory::Row<CGlowEffect>()},
    {"Particles", CModifierFactory::Row<CParticles>()},
    {"MaterialAnim", CModifierFactory::Row<CAnimGfx>()},
    {"OndesRadio", CModifierFactory::Row<COndesRadio>()},
    {"Volumetric", CModifierFactory::Row<CVolumetric>()},
    {"3DSound", CModifierFactory::Row<C3DSound>()},
    {"LensDeform", CModifierFactory::Row<CLensDeform>()},
    {"SceneBlur", CModifierFactory::Row<CSceneBlur>()},
    {"Eclosion", CModifierFactory::Row<CEclosion>()},
    {"Mercure", CModifierFactory::Row<CMercure>()},
    {"Glow2", CModifierFactory::Row<CGlow2>()},
    {"Rays", CModifierFactory::Row<CObjectRays>()},
    {"Fog", CModifierFactory::Row<CFogModifier>()},
    {"CameraFade", CModifierFactory::Row<CCameraFade>()},
    {"WaterPlane", CModifierFactory::Row<CWaterPlane>()},
    {"FocalDepth", CModifierFactory::Row<CFocalDepth>()},
    {"DynaLight", CModifierFactory::Row<CDynaLight>()},
    {"DepthEffect", CModifierFactory::Row<CDepthEffect>()},
    {"StencilShadow", CModifierFactory::Row<CStencilShadow>()},
    {"MeshContour", CModifierFactory::Row<CMeshContour>()},
    {"MeshHunz", CModifierFactory::Row<CMeshHunz>()},
    {"MeshModifier", CModifierFactory::Row<CMeshModifier>()},
    {"RainBox", CModifierFactory::Row<CRainBox>()},
    {"FireWorks", CModifierFactory::Row<CFireWorks>()},
};

}  // namespace

void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
