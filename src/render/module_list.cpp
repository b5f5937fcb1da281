// Module discovery: a table of module descriptions and their create functions.
#include "render/module_list.h"

#include <cstring>

#include "base/error.h"
#include "base/log.h"

// Keeps a list of render modules, each with a description and a create function, and makes a
// device from the chosen entry. Modules are registered first; FindModule then turns a description
// into an index, which CreateModule passes through the range check in GetModule. The -1 of a
// failed search is therefore refused there.
void CModuleList::RegisterInternalModule(const char* driversFolder, ModuleCreateFunction create,
                                         const char* description) {
    ModuleEntry entry;
    // The entry's description starts zeroed and at most 99 characters are copied, so it stays
    // terminated. A longer one is cut.
    std::strncpy(entry.info.description, description ? description : "", sizeof(entry.info.description) - 1);
    entry.info.interfaceVersion = kInternalVersion;
    entry.fileName = "Internal Module";
    entry.create = create;
    m_modules.push_back(entry);
}

int CModuleList::FindModule(const char* description) const {
    for (int index = 0; index < GetModuleCount(); ++index)
        if (description && std::strcmp(m_modules[static_cast<size_t>(index)].info.description, description) == 0)
            return index;
    return -1;
}

const ModuleEntry& CModuleList::GetModule(int index) const {
    if (index < 0 || index >= GetModuleCount()) ThrowError("Invalid module index %d", index);
    return m_modules[static_cast<size_t>(index)];
}

CRenderDevice* CModuleList::CreateModule(int index) {
    const ModuleEntry& entry = GetModule(index);
    LogPrint("Found Module [%s](%s)", "Internal module", entry.info.description);
    if (!entry.create) ThrowUserError("Could not find any Hardware module");
    return entry.create();
}
