// Getting a loaded scene ready to draw: every material's textures from its maps, and the halo
// texture of every halo light.
#include <algorithm>
#include <cctype>

#include "base/log.h"
#include "render/device.h"
#include "render/picture_prefetch.h"
#include "render/texture.h"
#include "resources/file.h"
#include "scene/scene.h"

namespace {

// Lower case, without any directory: maps name files as the modelling tool's machine saw them.
std::string MapFileName(const std::string& fileName) {
    std::string name = fileName;
    size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

bool IsAlphaFile(const std::string& name) { return name.find("alpha") != std::string::npos; }

// The text after the two characters of `marker` up to the next "." or the end.
std::string TextAfter(const std::string& name, const char* marker) {
    size_t at = name.find(marker);
    if (at == std::string::npos) return {};
    size_t start = at + 2;
    size_t end = name.find('.', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A map named without an extension ("HaloLamp.mflare" uses "flare") is the first picture found under
// the extensions the player reads, in order; when there is none, the first is named in the error.
std::string WithPictureExtension(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    if (file.empty() || file.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos) return file;
    for (const char* extension : {".png", ".jpg"}) {
        CFile probe;
        if (probe.Open(file + extension)) return file + extension;
    }
    return file + ".png";
}

}  // namespace

std::vector<CScene::TextureRequest> CScene::TextureRequests() const {
    std::vector<TextureRequest> requests;
    for (CMaterial* material : materials) {
        const std::vector<TextureMap>& maps = material->maps;
        for (size_t i = 0; i < maps.size(); ++i) {
            std::string file = MapFileName(maps[i].fileName);
            if (IsAlphaFile(file)) continue;
            std::string alpha;
            if (i + 1 < maps.size() && IsAlphaFile(MapFileName(maps[i + 1].fileName)))
                alpha = MapFileName(maps[i + 1].fileName);
            else if (maps[i].key.find(".fx") != std::string::npos)
                alpha = file;
            requests.push_back({material, nullptr, file, alpha});
        }
    }
    for (CLight* light : lights) {
        if (!light->isHalo) continue;
        std::string file = light->mapFile.empty() ? TextAfter(light->GetName(), ".m") : light->mapFile;
        requests.push_back({nullptr, light, WithPictureExtension(file), {}});
    }
    return requests;
}

void CScene::DecodeTexturesAhead() {
    if (!m_device) return;
    std::vector<std::string> names;
    for (const TextureRequest& request : TextureRequests()) {
        // The names as the texture decodes them.
        if (!request.file.empty()) names.push_back(TextureBaseName(request.file.c_str()));
        if (!request.alpha.empty()) names.push_back(AlphaMapBaseName(request.alpha.c_str()));
    }
    m_decodedAhead.Start(names);
}

void CScene::Prepare() {
    if (!m_device || m_prepared) return;
    m_prepared = true;
    for (const TextureRequest& request : TextureRequests()) {
        if (request.material) {
            CTexture* texture = m_device->CreateTexture();
            // Listed before it loads, so that the scene releases it even when the load stops the show.
            request.material->textures.push_back(texture);
            if (!request.alpha.empty()) texture->SetAlphaMap(request.alpha.c_str(), 255);
            texture->Load(request.file.c_str(), &m_decodedAhead);
            continue;
        }
        CLight* light = request.halo;
        if (request.file.empty()) {
            LogPrint("Warning : Halo [%s] has no texture file, skipping.", light->GetName().c_str());
            continue;
        }
        light->haloTexture = m_device->CreateTexture();
        haloLights.push_back(light);
        light->haloTexture->Load(request.file.c_str(), &m_decodedAhead);
    }
    m_decodedAhead.Clear();
}
