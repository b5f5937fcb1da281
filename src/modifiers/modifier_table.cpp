// The scene-modifier registration table, in registration order: one row per modifier class.
#include "modifiers/modifier_table.h"

#include <span>

#include "engine/modifier_factory.h"
#include "modifiers/particles.h"

namespace {

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>()}.
const ModifierRegistration kModifierRows[] = {
    {"Particles", CModifierFactory::Row<CParticles>()},
};
const std::span<const ModifierRegistration> kModifierTable = kModifierRows;

}  // namespace

void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
