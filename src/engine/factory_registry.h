// A registry that creates objects from their script names, counts uses and writes the usage report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

template <class Object, class... Args>
class CFactoryRegistry {
public:
    using CreateFunction = Object* (*)(Args...);

    // One row of a registration table: script name, the function that constructs the class, and the class name
    // the made object answers (objects that take their names from the table: layers and modifiers).
    struct Registration {
        const char* scriptName;
        CreateFunction create;
        const char* className = nullptr;
    };

    // kind: "LayerEffect", "MDLModifier" or "DynaTexture" in the not-found error; report titles: "layers" ...
    CFactoryRegistry(const char* kind, const char* reportFile, const char* reportNoun)
        : m_kind(kind), m_reportFile(reportFile), m_reportNoun(reportNoun) {}
    ~CFactoryRegistry() {
        if (m_writeReport) WriteUsageReport();
    }

    // A later registration under the same name replaces the first.
    void Register(const std::string& name, CreateFunction create, const char* className = nullptr) {
        m_creators[name] = Creator{create, className, 0};
    }
    void RegisterTable(std::span<const Registration> table) {
        for (const Registration& row : table) Register(row.scriptName, row.create, row.className);
    }

    Object* Create(const std::string& name, Args... args) {
        auto found = m_creators.find(name);
        if (found == m_creators.end()) {
            ThrowUserError("Could not find %s [%s].\r\n Available are : \r\n%s", m_kind, name.c_str(), ListNames().c_str());
        }
        ++found->second.usage;
        Object* made = found->second.create(args...);
        GiveNames(made, found->first, found->second);
        return made;
    }

    // Names an object that code constructed itself after the first row, in name order, that constructs its class
    // with create, as Create would have; false when no row does.
    bool NameAsRegistered(Object* object, CreateFunction create) const {
        for (const auto& [name, creator] : m_creators) {
            if (creator.create != create) continue;
            GiveNames(object, name, creator);
            return true;
        }
        return false;
    }

    bool IsRegistered(const std::string& name) const { return m_creators.count(name) != 0; }
    uint32_t GetUsage(const std::string& name) const {
        auto found = m_creators.find(name);
        return found == m_creators.end() ? 0 : found->second.usage;
    }
    size_t GetCount() const { return m_creators.size(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : m_creators) names.push_back(entry.first);
        return names;
    }

    // " - <name>\r\n" per name in byte order, cut at 1023 characters.
    std::string ListNames() const {
        std::string list;
        for (const auto& entry : m_creators) list += " - " + entry.first + "\r\n";
        if (list.size() > kListLimit) list.resize(kListLimit);
        return list;
    }

    std::string UsageReport() const {
        std::string used = std::string("Used ") + m_reportNoun + " :\n";
        std::string unused;
        for (const auto& [name, creator] : m_creators) {
            (creator.usage ? used : unused) += " - " + name + "\n";
        }
        if (unused.empty()) return used;
        return used + "\nUnused " + m_reportNoun + " :\n" + unused;
    }

    // Nothing is written without a report file name, or when the file cannot be created.
    void WriteUsageReport() const {
        if (!m_reportFile) return;
        FILE* file = std::fopen(m_reportFile, "w");
        if (!file) return;
        std::string text = UsageReport();
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    void SetWriteReport(bool on) { m_writeReport = on; }
    bool GetWriteReport() const { return m_writeReport; }
    void ResetUsage() {
        for (auto& entry : m_creators) entry.second.usage = 0;
    }
    void Clear() { m_creators.clear(); }

private:
    static constexpr size_t kListLimit = 1023;

    struct Creator {
        CreateFunction create = nullptr;
        const char* className = nullptr;
        uint32_t usage = 0;
    };

    // Objects that take their names from the table (layers, modifiers) get the row's script and class names.
    static void GiveNames(Object* object, const std::string& name, const Creator& creator) {
        if constexpr (requires { object->SetTableNames(name.c_str(), creator.className); }) {
            object->SetTableNames(name.c_str(), creator.className);
        }
    }

    const char* m_kind;
    const char* m_reportFile;
    const char* m_reportNoun;
    std::map<std::string, Creator> m_creators;
    bool m_writeReport = false;
};

// Builds a table row's create function for a class constructed from the registry's arguments.
template <class Class, class Object, class... Args>
Object* CreateInstance(Args... args) {
    return new Class(args...);
}
