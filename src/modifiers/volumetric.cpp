// Volumetric: holds a scene object and draws nothing.
#include "modifiers/volumetric.h"

#include "scene/scene.h"

CVolumetric::CVolumetric(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
}

void CVolumetric::Init() {
    InitBase();
    m_object = m_scene ? m_scene->FindObject(m_objectName) : nullptr;
}
