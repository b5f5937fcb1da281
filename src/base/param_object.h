// Named, typed parameters that scripts set by name from text: the base of every scriptable object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

enum class ParamType : int32_t { Int = 0, Float = 1, String = 2, Bool = 3, Vector = 4 };

// The 16-bit key of a bound parameter: CRC-16/MODBUS of the name with its two bytes exchanged.
uint16_t ParamKey(const std::string& name);

class CParamObject {
public:
    using ChangeFunction = std::function<void()>;
    using Getter = std::function<std::string()>;
    using Setter = std::function<bool(const std::string& value)>;

    explicit CParamObject(bool strict = true) : m_strict(strict) {}
    /* 0 */ virtual ~CParamObject() = default;
    /* 1 */ virtual std::string Describe() const { return "N/A"; }

    CParamObject(const CParamObject&) = delete;
    CParamObject& operator=(const CParamObject&) = delete;

    // Declaring a name twice (or a name whose key is taken) is a programming error: it throws.
    bool BindParam(const std::string& name, ParamType type, void* field, ChangeFunction onChange = nullptr);
    bool BindInt(const std::string& name, int32_t* field, ChangeFunction onChange = nullptr);
    bool BindFloat(const std::string& name, float* field, ChangeFunction onChange = nullptr);
    bool BindString(const std::string& name, std::string* field, ChangeFunction onChange = nullptr);
    bool BindBool(const std::string& name, bool* field, ChangeFunction onChange = nullptr);
    // Four floats: x, y, z from "%f,%f,%f", the fourth set to 0.
    // A vector parameter fills four floats (x, y, z, w): the field must hold all four.
    bool BindVector(const std::string& name, float (&field)[4], ChangeFunction onChange = nullptr);
    bool AddAccessorParam(int32_t number, Getter getter, Setter setter, const std::string& name);

    // False when a non-strict object does not declare the name; a strict object raises the not-found error.
    bool SetParam(const std::string& name, const std::string& value);
    // The value as text (floats "%.2f"); empty for an unknown name.
    std::string GetParam(const std::string& name) const;

    bool IsStrict() const { return m_strict; }
    // " - <name>\r\n" for every declared name: accessor parameters by name, then bound ones by key.
    std::string ListParams() const;

    // The conversions of value text, shared with objects that parse parameters themselves.
    static int32_t ToInt(const std::string& text);
    static float ToFloat(const std::string& text);
    static bool ToBool(const std::string& text);

private:
    struct AccessorEntry {
        int32_t number;
        Getter getter;
        Setter setter;
        std::string name;
    };
    struct BoundEntry {
        std::string name;
        ParamType type;
        void* field;
        ChangeFunction onChange;
    };

    std::map<std::string, AccessorEntry> m_accessorParams;
    std::map<uint16_t, BoundEntry> m_boundParams;
    bool m_strict;
};
