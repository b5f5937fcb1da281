// The scene-modifier registration table, in registration order: one row per modifier class.
#include "modifiers/modifier_table.h"

#include <span>

#include "engine/modifier_factory.h"
#include "modifiers/camera_fade.h"
#include "modifiers/focal_depth.h"
#include "modifiers/lens_deform.h"
#include "modifiers/mercure.h"
#include "modifiers/particles.h"
#include "modifiers/scene_blur.h"

namespace {

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>()}.
const ModifierRegistration kModifierRows[] = {
    {"Particles", CModifierFactory::Row<CParticles>()},
    {"LensDeform", CModifierFactory::Row<CLensDeform>()},
    {"SceneBlur", CModifierFactory::Row<CSceneBlur>()},
    {"Mercure", CModifierFactory::Row<CMercure>()},
    {"CameraFade", CModifierFactory::Row<CCameraFade>()},
    {"FocalDepth", CModifierFactory::Row<CFocalDepth>()},
};
const std::span<const ModifierRegistration> kModifierTable = kModifierRows;

}  // namespace

void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
