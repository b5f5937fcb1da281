// Registry of the files embedded into the executable.
#include "resources/embedded_resources.h"

#include <algorithm>
#include <list>
#include <string>

namespace {
// Keeps a list of named byte blocks that is searched by name. The list is a function-local static,
// created on first use, so registrars running during static initialisation in other sources find
// it ready. Bytes are referenced, never copied.
std::vector<EmbeddedResource>& Registry() {
    static std::vector<EmbeddedResource> registry;
    return registry;
}

// Names of resources added while running; a list keeps the views into them valid.
std::list<std::string>& RuntimeNames() {
    static std::list<std::string> names;
    return names;
}
}  // namespace

const std::vector<EmbeddedResource>& EmbeddedResources() { return Registry(); }

// The first match wins. The pointer goes into a vector, so adding or removing a resource can
// invalidate it.
const EmbeddedResource* FindEmbeddedResource(std::string_view name) {
    for (const EmbeddedResource& resource : Registry()) {
        if (resource.name == name) return &resource;
    }
    return nullptr;
}

EmbeddedResourceRegistrar::EmbeddedResourceRegistrar(const char* name, const unsigned char* data, size_t size) {
    Registry().push_back(EmbeddedResource{name, data, size});
}

void RegisterEmbeddedResource(std::string_view name, const unsigned char* data, size_t size) {
    RemoveEmbeddedResource(name);
    // The entry holds only a view, so the name needs an owned copy.
    const std::string& stored = RuntimeNames().emplace_back(name);
    Registry().push_back(EmbeddedResource{stored, data, size});
}

void RemoveEmbeddedResource(std::string_view name) {
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const EmbeddedResource& resource) { return resource.name == name; }),
                   registry.end());
    // Runs after the entries are gone, because their views point into these strings.
    RuntimeNames().remove_if([&](const std::string& stored) { return stored == name; });
}
