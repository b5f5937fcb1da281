// Parameter declaration, lookup by key or name, and the text conversions.
#include "base/param_object.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/name_key.h"

// Keeps two tables of parameters and moves values between text and fields. Bound parameters are
// stored under a 16-bit key of their name with a raw pointer to the field; accessor parameters are
// stored by name with functions to read and write. SetParam converts the text by the declared
// type, writes the field and then runs the change function, while GetParam formats the value back.
// Because two names can share a key, both compare the stored name after the key lookup.
uint16_t ParamKey(const std::string& name) { return NameKey(name); }

// Reads a leading decimal number and ignores what follows: "12abc" gives 12, text without a number
// gives 0.
int32_t CParamObject::ToInt(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits the value can pass the int32 range; it is clamped, not wrapped, so
    // "3000000000" gives 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float CParamObject::ToFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// The match is exact, so "yes" and "true" read as false.
bool CParamObject::ToBool(const std::string& text) { return text == "Yes" || text == "1"; }

// The pointer is kept untyped: type must match what field points to, and the field must stay valid
// for as long as the parameter is set or read.
bool CParamObject::BindParam(const std::string& name, ParamType type, void* field, ChangeFunction onChange) {
    uint16_t key = ParamKey(name);
    // A clash of keys between two different names is refused too, since the map holds one entry
    // per key.
    if (m_boundParams.count(key) || m_accessorParams.count(name)) {
        ThrowError("Parameter [%s] declared twice (key 0x%04X)", name.c_str(), key);
    }
    m_boundParams.emplace(key, BoundEntry{name, type, field, std::move(onChange)});
    return true;
}

bool CParamObject::BindInt(const std::string& name, int32_t* field, ChangeFunction onChange) {
    return BindParam(name, ParamType::Int, field, std::move(onChange));
}
bool CParamObject::BindFloat(const std::string& name, float* field, ChangeFunction onChange) {
    return BindParam(name, ParamType::Float, field, std::move(onChange));
}
bool CParamObject::BindString(const std::string& name, std::string* field, ChangeFunction onChange) {
    return BindParam(name, ParamType::String, field, std::move(onChange));
}
bool CParamObject::BindBool(const std::string& name, bool* field, ChangeFunction onChange) {
    return BindParam(name, ParamType::Bool, field, std::move(onChange));
}
// The array reference makes the compiler refuse a field of another size; SetParam writes the
// fourth float as well.
bool CParamObject::BindVector(const std::string& name, float (&field)[4], ChangeFunction onChange) {
    return BindParam(name, ParamType::Vector, field, std::move(onChange));
}

bool CParamObject::AddAccessorParam(int32_t number, Getter getter, Setter setter, const std::string& name) {
    if (m_accessorParams.count(name)) ThrowError("Parameter [%s] declared twice", name.c_str());
    m_accessorParams.emplace(name, AccessorEntry{number, std::move(getter), std::move(setter), name});
    return true;
}

bool CParamObject::SetParam(const std::string& name, const std::string& value) {
    auto bound = m_boundParams.find(ParamKey(name));
    // A different name that shares the key is not the declared parameter: it must not change its field.
    if (bound != m_boundParams.end() && bound->second.name == name) {
        BoundEntry& entry = bound->second;
        switch (entry.type) {
            case ParamType::Int: *static_cast<int32_t*>(entry.field) = ToInt(value); break;
            case ParamType::Float: *static_cast<float*>(entry.field) = ToFloat(value); break;
            case ParamType::String: *static_cast<std::string*>(entry.field) = value; break;
            case ParamType::Bool: *static_cast<bool*>(entry.field) = ToBool(value); break;
            case ParamType::Vector: {
                float* vector = static_cast<float*>(entry.field);
                // Components the text does not supply keep their values.
                std::sscanf(value.c_str(), "%f,%f,%f", &vector[0], &vector[1], &vector[2]);
                // "1,2" sets x and y, leaves z alone and still clears the fourth float.
                vector[3] = 0.0f;
                break;
            }
        }
        // Runs after the write, so the callback sees the new value, and runs even when the value
        // did not change.
        if (entry.onChange) entry.onChange();
        return true;
    }
    if (!m_strict) return false;
    auto accessor = m_accessorParams.find(name);
    // An accessor without a setter falls through to the error below.
    if (accessor != m_accessorParams.end() && accessor->second.setter) return accessor->second.setter(value);
    // This call has to throw, as no value is returned after it.
    ThrowUserError("Layer [%s]\r\nCould not find Parameter [%s]\r\n Available are : \r\n%s", Describe().c_str(),
                   name.c_str(), ListParams().c_str());
}

std::string CParamObject::GetParam(const std::string& name) const {
    auto accessor = m_accessorParams.find(name);
    if (accessor != m_accessorParams.end()) return accessor->second.getter ? accessor->second.getter() : std::string();
    auto bound = m_boundParams.find(ParamKey(name));
    if (bound == m_boundParams.end() || bound->second.name != name) return std::string();
    const BoundEntry& entry = bound->second;
    char buffer[128];
    switch (entry.type) {
        case ParamType::Int: std::snprintf(buffer, sizeof(buffer), "%d", *static_cast<int32_t*>(entry.field)); break;
        case ParamType::Float:
            // Two decimals lose precision: 0.126 comes back as "0.13", so reading a value and
            // setting it again can alter it.
            std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(*static_cast<float*>(entry.field)));
            break;
        // Returned directly, so a long string is not cut to the size of the buffer.
        case ParamType::String: return *static_cast<std::string*>(entry.field);
        case ParamType::Bool: return *static_cast<bool*>(entry.field) ? "Yes" : "No";
        case ParamType::Vector: {
            const float* v = static_cast<const float*>(entry.field);
            std::snprintf(buffer, sizeof(buffer), "%.2f,%.2f,%.2f", static_cast<double>(v[0]), static_cast<double>(v[1]),
                          static_cast<double>(v[2]));
            break;
        }
    }
    return buffer;
}

std::string CParamObject::ListParams() const {
    std::string list;
    for (const auto& [name, entry] : m_accessorParams) list += " - " + name + "\r\n";
    for (const auto& [key, entry] : m_boundParams) list += " - " + entry.name + "\r\n";
    return list;
}
