// The dynamic-texture registration table, in registration order.
#include "engine/dyna_texture_factory.h"
#include "render/fire.h"
#include "render/plasma.h"
#include "render/texture.h"
#include "render/water.h"

namespace {

// Lists the procedural effects by name with the function that creates each, and connects them to
// textures: RegisterTable fills the shared registry, then gives CTexture a callback that creates
// effects through it.
const DynaTextureRegistration kDynaTextureTable[] = {
    {"Fire", CDynaTextureFactory::Row<CFire>()},
    {"Plasma", CDynaTextureFactory::Row<CPlasma>()},
    {"Water", CDynaTextureFactory::Row<CWater>()},
};

CDynamicTextureEffect* CreateForTexture(CTexture* owner, const char* effectName) {
    return CDynaTextureFactory::Get().Create(owner, effectName);
}

}  // namespace

void CDynaTextureFactory::RegisterTable() {
    // Qualified because the static function of the same name hides the one in the base.
    Get().CFactoryRegistry::RegisterTable(kDynaTextureTable);
    CTexture::SetDynamicTextureCreator(&CreateForTexture);
}
