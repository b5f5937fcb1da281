// Volumetric: holds a scene object and draws nothing.
#pragma once

#include <string>

#include "engine/mdl_modifier.h"

class C3DObjectAnim;

class CVolumetric : public CMDLModifier {
public:
    CVolumetric(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override {}
    const char* GetScriptName() const override { return "Volumetric"; }
    const char* GetClassName() const override { return "CVolumetric"; }
    void Render() override {}

    C3DObjectAnim* GetObject() const { return m_object; }

private:
    std::string m_objectName;
    C3DObjectAnim* m_object = nullptr;
};
