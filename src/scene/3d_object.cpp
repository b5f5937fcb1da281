// User properties of scene objects, offered to their parameters.
#include "scene/3d_object.h"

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
