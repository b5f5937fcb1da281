// The list of render modules the shell can create its device from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRenderDevice;

// Constructs a module's device (enumerating its drivers, devices and modes).
using ModuleCreateFunction = CRenderDevice* (*)();

struct ModuleDescription {
    char description[100] = {};
    int32_t interfaceVersion = 0;
    int32_t reserved[2] = {0, 0};
};

struct ModuleEntry {
    ModuleDescription info;
    std::string fileName;
    ModuleCreateFunction create = nullptr;
};

class CModuleList {
public:
    // Appends an internal module ("Internal Module") with its description and create function.
    void RegisterInternalModule(const char* driversFolder, ModuleCreateFunction create,
                                const char* description = kInternalDescription);
    // The index of the module with this description, -1 when none has it.
    int FindModule(const char* description) const;
    int GetModuleCount() const { return static_cast<int>(m_modules.size()); }
    const ModuleEntry& GetModule(int index) const;
    // Throws for an index at or beyond the count.
    CRenderDevice* CreateModule(int index);

    static constexpr const char* kInternalDescription = "OpenGL Module for KyrelNG Library";
    static constexpr const char* kGLESDescription = "OpenGL ES Module for KyrelNG Library";
    static constexpr int kInternalVersion = 8;

private:
    std::vector<ModuleEntry> m_modules;
};
