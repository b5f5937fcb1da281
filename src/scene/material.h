// A scene material: colours (alpha, r, g, b), switches, and its texture maps by key and file name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CRenderDevice;
class CTexture;

struct TextureMap {
    std::string key;
    std::string fileName;
};

class CMaterial {
public:
    explicit CMaterial(CRenderDevice* device) : m_device(device) {}
    ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Textures once the scene is prepared, else the maps the file named.
    size_t GetTextureCount() const { return textures.empty() ? maps.size() : textures.size(); }
    CRenderDevice* GetDevice() const { return m_device; }

    std::string name;
    std::array<float, 4> diffuse{1, 0, 0, 0};
    std::array<float, 4> emissive{1, 0, 0, 0};
    std::array<float, 4> specular{1, 0, 0, 0};
    bool wireframe = false;
    bool flat = false;
    float specularLevel = 0.0f;
    float specularPower = 0.0f;
    uint8_t transparency = 0;
    std::vector<TextureMap> maps;
    std::vector<CTexture*> textures;  // released through the device

private:
    CRenderDevice* m_device;
};
