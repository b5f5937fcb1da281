// Mesh modifier: the object's hidden bit follows Hide every frame.
#include "modifiers/mesh_modifier.h"

#include "base/log.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

// Init looks the object up by name, and each PreRender then sets or clears its hide flag from the
// current Hide value, where any nonzero number hides. If the lookup finds nothing, the pointer
// stays null and PreRender does nothing.
CMeshModifier::CMeshModifier(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Object", &m_objectName);
    BindInt("Hide", &m_hide);
}

void CMeshModifier::Init() {
    InitBase();
    m_object = m_scene->FindObject(m_objectName);
    if (!m_object) LogPrint("Unable to find [%s]", m_objectName.c_str());
}

void CMeshModifier::PreRender(const FrameContext& frame) {
    if (!m_object) return;
    if (m_hide != 0)
        m_object->AddFlags(kFlagHide);
    else
        m_object->ClearFlags(kFlagHide);
    LogPrint("Hide [%s] = %d", m_objectName.c_str(), m_hide);
}
