// Hides or shows one scene object while it is alive.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mdl_modifier.h"

class C3DObjectAnim;

class CMeshModifier : public CMDLModifier {
public:
    CMeshModifier(CRenderDevice* device, CScene* scene);

    void Init() override;
    void PreRender(const FrameContext& frame) override;

private:
    std::string m_objectName;
    int32_t m_hide = 1;
    C3DObjectAnim* m_object = nullptr;
};
