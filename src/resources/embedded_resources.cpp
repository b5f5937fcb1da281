// Registry of the files embedded into the executable.
#include "resources/embedded_resources.h"

namespace {
std::vector<EmbeddedResource>& Registry() {
    static std::vector<EmbeddedResource> registry;
    return registry;
}
}  // namespace

const std::vector<EmbeddedResource>& EmbeddedResources() { return Registry(); }

const EmbeddedResource* FindEmbeddedResource(std::string_view name) {
    for (const EmbeddedResource& resource : Registry()) {
        if (resource.name == name) return &resource;
    }
    return nullptr;
}

EmbeddedResourceRegistrar::EmbeddedResourceRegistrar(const char* name, const unsigned char* data, size_t size) {
    Registry().push_back(EmbeddedResource{name, data, size});
}
