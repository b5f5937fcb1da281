// User properties of scene objects, and the transform half shared by every animated object.
#include "scene/3d_object.h"

#include "scene/3d_object_anim.h"

namespace {

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Scene objects ignore parameter names they do not declare: user properties carry all sorts of keys.
C3DObject::C3DObject(const char* className) : CParamObject(false), m_className(className) {}

void C3DObject::SetUserProperties(const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = Trim(line.substr(0, equals));
            std::string value = Trim(line.substr(equals + 1));
            m_userProperties[key] = value;
            SetParam(key, value);
        }
        start = end + 2;
    }
}

std::string C3DObject::GetUserProperty(const std::string& key, const std::string& fallback) const {
    auto found = m_userProperties.find(key);
    return found == m_userProperties.end() ? fallback : found->second;
}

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
