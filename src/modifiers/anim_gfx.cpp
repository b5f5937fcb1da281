// MaterialAnim: a scene material whose first texture steps through a sequence of images.
#include "modifiers/anim_gfx.h"

#include "base/error.h"
#include "base/random.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/material.h"
#include "scene/scene.h"

// Cycles the first texture of a scene material through a list of images. Init splits the image and
// alpha lists, loads the pairs and remembers what the material had; PreRender picks the image by
// local time and writes it into the material, before the scene uses it; Release puts the old state
// back. The material is shared with the scene, so the change shows wherever that material is used.
std::vector<std::string> SplitImageNames(std::string_view text) {
    std::vector<std::string> names;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!current.empty()) names.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // name.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) names.push_back(std::move(current));
    return names;
}

CAnimGfx::CAnimGfx(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Material", &m_materialName);
    BindString("Texture", &m_textureList);
    BindString("AlphaTexture", &m_alphaList);
    BindFloat("SpeedAnim", &m_speedAnim);
    BindBool("Random", &m_random);
    BindInt("AlphaType", &m_alphaType);
}

void CAnimGfx::Init() {
    InitBase();
    m_material =
        FoundOrReport(m_scene ? m_scene->FindMaterial(m_materialName) : nullptr, "Unable to find material", m_materialName);
    std::vector<std::string> images = SplitImageNames(m_textureList);
    std::vector<std::string> alphas = SplitImageNames(m_alphaList);
    for (size_t n = 0; n < images.size(); ++n) {
        // A shorter alpha list leaves the images past its end without an alpha map.
        const std::string alpha = n < alphas.size() ? alphas[n] : std::string();
        m_textures.push_back(MakeLayerTexture(m_device, images[n], alpha));
    }
    m_materialHadTexture = !m_material->textures.empty();
    m_materialTexture = m_materialHadTexture ? m_material->textures[0] : nullptr;
    m_index = 0;
    // A time far in the past makes the first PreRender switch at once: three images then run as
    // index 1, 2, 0.
    m_lastSwitch = -1e10f;
}

void CAnimGfx::PreRender(const FrameContext& frame) {
    // With no image there is nothing to switch to: the material keeps its own texture.
    if (m_textures.empty()) return;
    const float tau = m_localTime;
    // The speed value is the wait between images, so a larger one is slower.
    if (tau - m_lastSwitch > m_speedAnim) {
        m_lastSwitch = tau;
        const int count = static_cast<int>(m_textures.size());
        if (m_random) {
            // With a single image the search for a different index would never end.
            if (count > 1) {
                int next = m_index;
                while (next == m_index) next = CRandom::Short() % count;
                m_index = next;
            }
        } else {
            m_index = (m_index + 1) % count;
        }
    }
    if (m_material->textures.empty()) m_material->textures.push_back(m_textures[m_index]);
    else m_material->textures[0] = m_textures[m_index];
}

void CAnimGfx::Release() {
    // Without images PreRender never touched the material, so there is nothing to undo. The old
    // texture goes back before the images are released, or the material would keep a pointer to
    // one of them.
    if (m_material && !m_textures.empty()) {
        if (m_materialHadTexture) {
            if (!m_material->textures.empty()) m_material->textures[0] = m_materialTexture;
        } else {
            m_material->textures.clear();
        }
    }
    for (CTexture* texture : m_textures) m_device->ReleaseTextureDeferred(texture);
    m_textures.clear();
}
