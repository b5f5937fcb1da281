// The scene-modifier registration table, in registration order: one row per modifier class.
#include "modifiers/modifier_table.h"

#include <span>

#include "engine/modifier_factory.h"
#include "modifiers/3d_sound.h"
#include "modifiers/anim_gfx.h"
#include "modifiers/eclosion.h"
#include "modifiers/flies.h"
#include "modifiers/fog_modifier.h"
#include "modifiers/glow2.h"
#include "modifiers/glow_effect.h"
#include "modifiers/object_rays.h"
#include "modifiers/ondes_radio.h"
#include "modifiers/volumetric.h"

namespace {

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>()}.
const ModifierRegistration kModifierTable[] = {
    {"Flies", CModifierFactory::Row<CFlies>()},
    {"GlowEffect", CModifierFactory::Row<CGlowEffect>()},
    {"MaterialAnim", CModifierFactory::Row<CAnimGfx>()},
    {"OndesRadio", CModifierFactory::Row<COndesRadio>()},
    {"Volumetric", CModifierFactory::Row<CVolumetric>()},
    {"3DSound", CModifierFactory::Row<C3DSound>()},
    {"Eclosion", CModifierFactory::Row<CEclosion>()},
    {"Glow2", CModifierFactory::Row<CGlow2>()},
    {"Rays", CModifierFactory::Row<CObjectRays>()},
    {"Fog", CModifierFactory::Row<CFogModifier>()},
};

}  // namespace

void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
