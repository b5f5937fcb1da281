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

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>(), "CClassName"}: the made object answers both names.
const ModifierRegistration kModifierTable[] = {
    {"Flies", CModifierFactory::Row<CFlies>(), "CFlies"},
    {"GlowEffect", CModifierFactory::Row<CGlowEffect>(), "CGlowEffect"},
    {"Particles", CModifierFactory::Row<CParticles>(), "CParticles"},
    {"MaterialAnim", CModifierFactory::Row<CAnimGfx>(), "CAnimGfx"},
    {"OndesRadio", CModifierFactory::Row<COndesRadio>(), "COndesRadio"},
    {"Volumetric", CModifierFactory::Row<CVolumetric>(), "CVolumetric"},
    {"3DSound", CModifierFactory::Row<C3DSound>(), "C3DSound"},
    {"LensDeform", CModifierFactory::Row<CLensDeform>(), "CLensDeform"},
    {"SceneBlur", CModifierFactory::Row<CSceneBlur>(), "CSceneBlur"},
    {"Eclosion", CModifierFactory::Row<CEclosion>(), "CEclosion"},
    {"Mercure", CModifierFactory::Row<CMercure>(), "CMercure"},
    {"Glow2", CModifierFactory::Row<CGlow2>(), "CGlow2"},
    {"Rays", CModifierFactory::Row<CObjectRays>(), "CObjectRays"},
    {"Fog", CModifierFactory::Row<CFogModifier>(), "CFogModifier"},
    {"CameraFade", CModifierFactory::Row<CCameraFade>(), "CCameraFade"},
    {"WaterPlane", CModifierFactory::Row<CWaterPlane>(), "CWaterPlane"},
    {"FocalDepth", CModifierFactory::Row<CFocalDepth>(), "CFocalDepth"},
    {"DynaLight", CModifierFactory::Row<CDynaLight>(), "CDynaLight"},
    {"DepthEffect", CModifierFactory::Row<CDepthEffect>(), "CDepthEffect"},
    {"StencilShadow", CModifierFactory::Row<CStencilShadow>(), "CStencilShadow"},
    {"MeshContour", CModifierFactory::Row<CMeshContour>(), "CMeshContour"},
    {"MeshHunz", CModifierFactory::Row<CMeshHunz>(), "CMeshHunz"},
    {"MeshModifier", CModifierFactory::Row<CMeshModifier>(), "CMeshModifier"},
    {"RainBox", CModifierFactory::Row<CRainBox>(), "CRainBox"},
    {"FireWorks", CModifierFactory::Row<CFireWorks>(), "CFireWorks"},
};

}  // namespace

// Hands the whole table to the shared modifier factory in one call, so the order of the rows is
// the order of registration. A new modifier needs its header included above and a row of its own,
// since Row is instantiated with the class itself. The script name need not resemble the class:
// "MaterialAnim" stands for CAnimGfx and "Rays" for CObjectRays, so renaming a class leaves
// scripts working as long as the first string is kept. The table is a constant at namespace scope,
// so its rows outlive this call.
void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
