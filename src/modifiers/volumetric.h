// Volumetric: holds a scene object and draws nothing.
#pragma once

#include <string>

#include "engine/mdl_modifier.h"

class C3DObjectAnim;

class CVolumetric : public CMDLModifier {
public:
    CVolumetric(CRenderDevice* device, CScene* scene);

    void Init() override;

    C3DObjectAnim* GetObject() const { return m_object; }

private:
    std::string m_objectName;
    C3DObjectAnim* m_object = nullptr;
};
