// The scene-modifier registration table, in registration order: one row per modifier class.
#include "modifiers/modifier_table.h"

#include <span>

#include "engine/modifier_factory.h"
#include "modifiers/depth_effect.h"
#include "modifiers/dyna_light.h"
#include "modifiers/fire_works.h"
#include "modifiers/mesh_contour.h"
#include "modifiers/mesh_hunz.h"
#include "modifiers/mesh_modifier.h"
#include "modifiers/rain_box.h"
#include "modifiers/stencil_shadow.h"
#include "modifiers/water_plane.h"

namespace {

// Rows read {"ScriptName", CModifierFactory::Row<CClassName>()}.
const ModifierRegistration kModifierRows[] = {
    {"WaterPlane", CModifierFactory::Row<CWaterPlane>()},
    {"DynaLight", CModifierFactory::Row<CDynaLight>()},
    {"DepthEffect", CModifierFactory::Row<CDepthEffect>()},
    {"StencilShadow", CModifierFactory::Row<CStencilShadow>()},
    {"MeshContour", CModifierFactory::Row<CMeshContour>()},
    {"MeshHunz", CModifierFactory::Row<CMeshHunz>()},
    {"MeshModifier", CModifierFactory::Row<CMeshModifier>()},
    {"RainBox", CModifierFactory::Row<CRainBox>()},
    {"FireWorks", CModifierFactory::Row<CFireWorks>()},
};
const std::span<const ModifierRegistration> kModifierTable = kModifierRows;

}  // namespace

void RegisterModifiers() { CModifierFactory::Get().RegisterTable(kModifierTable); }
