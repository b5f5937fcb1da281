// The base of every scene object: name, class name, flags and the user properties the file carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/param_object.h"

class C3DObject : public CParamObject {
public:
    // className: the name the loading steps compare ("CMeshe", "CCamera"...).
    explicit C3DObject(const char* className);
    ~C3DObject() override = default;

    std::string Describe() const override { return "N/A"; }
    virtual void SetName(const std::string& name) { m_name = name; }
    // Lines "key = value" separated by "\r\n"; each pair is stored and offered to the parameters.
    virtual void SetUserProperties(const std::string& text);

    const std::string& GetName() const { return m_name; }
    const std::string& GetClassName() const { return m_className; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool HasFlags(uint32_t bits) const { return (m_flags & bits) != 0; }
    void AddFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }

    std::string GetUserProperty(const std::string& key, const std::string& fallback) const;
    const std::map<std::string, std::string>& GetUserProperties() const { return m_userProperties; }

protected:
    std::string m_name;
    std::string m_className;
    uint32_t m_flags = 0;
    std::map<std::string, std::string> m_userProperties;
};
