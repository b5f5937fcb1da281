// Files embedded into the executable at build time (cmake/Embed.cmake), found by name.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct EmbeddedResource {
    std::string_view name;
    const unsigned char* data;
    size_t size;
};

// Every resource embedded into this executable, in registration order.
const std::vector<EmbeddedResource>& EmbeddedResources();

// Null when no resource of that exact name is embedded.
const EmbeddedResource* FindEmbeddedResource(std::string_view name);

// Adds (or replaces) a resource while running, for tests and tools; the bytes must outlive it.
void RegisterEmbeddedResource(std::string_view name, const unsigned char* data, size_t size);
void RemoveEmbeddedResource(std::string_view name);

// Generated sources hold one of these per embedded file.
struct EmbeddedResourceRegistrar {
    EmbeddedResourceRegistrar(const char* name, const unsigned char* data, size_t size);
};
