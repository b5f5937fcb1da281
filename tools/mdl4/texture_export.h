// Textures made ready for a show beside the converted scene: every map the converter can reach (a file,
// a picture stored inside the model or its archive) decoded and written as PNG or JPEG at power-of-two
// sizes, under the lower-case base name the player looks up.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <assimp/scene.h>

class CTextureExport {
public:
    CTextureExport(const aiScene& scene, std::string inputFolder, std::string outputFolder,
                   std::function<void(const std::string&)> warning);

    // The name to write into the material for its map `path`; "" when the texture cannot be provided,
    // which is told with the material's name.
    std::string Provide(const std::string& material, const std::string& path);
    int Written() const { return m_written; }

    // The power of two nearest to `size` (ties go up), at most 4096.
    static int NearestPowerOfTwo(int size);

private:
    // The source's bytes and the name it goes by; false with the reason when there are none.
    bool Read(const std::string& path, std::vector<unsigned char>& bytes, std::string& name, std::string& why) const;
    // The picture written under a free name beside the scene; "" with the reason when it cannot be.
    std::string Write(const std::vector<unsigned char>& bytes, const std::string& name, std::string& why);
    std::string FreeName(const std::string& base, const char* extension);

    const aiScene& m_scene;
    std::string m_inputFolder;
    std::string m_outputFolder;
    std::function<void(const std::string&)> m_warning;
    std::map<std::string, std::string> m_provided;  // by source path: the written name, or "" when none
    std::map<std::string, std::string> m_reasons;   // by source path, for the ones that failed
    std::set<std::string> m_usedNames;
    int m_written = 0;
};
