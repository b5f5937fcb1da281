// The transform half shared by every animated scene object: positions from tracks and the hierarchy.
#include "scene/3d_object_anim.h"

C3DObjectAnim::C3DObjectAnim(const char* className) : C3DObject(className) {}

Vector3 C3DObjectAnim::GetPosition(float time) const {
    if (HasPositionKeys()) return EvaluateVector(m_tracks->position, time);
    return {};
}

void C3DObjectAnim::AddChild(C3DObjectAnim* child) {
    m_children.push_back(child);
    child->m_parent = this;
}

bool C3DObjectAnim::IsSelfOrAncestor(const C3DObjectAnim* other) const {
    for (const C3DObjectAnim* object = this; object; object = object->m_parent)
        if (object == other) return true;
    return false;
}
