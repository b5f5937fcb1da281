// The water layer ("WaterText"): a rippling surface into which text pictures are pressed when the music is loud.
#include "layers/water_text_layer.h"

#include "base/math/constants.h"
#include "base/math/vector.h"
#include "engine/sound_system.h"
#include "layers/layer_common.h"
#include "engine/split_list.h"
#include "render/texture.h"

namespace {

// Simulates water as two height fields that take turns as the newest, and draws it as a grid lit
// up by an environment picture. Init loads the textures and turns each text picture into a height
// field of the same size. Render steps the water when the interval has passed, blends the two
// fields into vertex heights and normals, draws, and only then presses a waiting text picture into
// the newest field. The sound level both lifts the surface and chooses when the next picture is
// due.
constexpr int kCells = CWaterTextLayer::kSide - 1;
constexpr float kWidth = 33.6f;
constexpr float kHeight = 25.2f;
constexpr float kDamping = 0.75f;
constexpr float kPressDepth = 0.005f;

}  // namespace

CWaterTextLayer::CWaterTextLayer(CRenderDevice* device) : CLayer(device) {
    DeclareAccessor(this, 0, "TextureFile", &m_textureFile);
    DeclareAccessor(this, 1, "EnvMapFile", &m_envMapFile);
    DeclareAccessor(this, 2, "TextMapList", &m_textMapList);
    DeclareAccessor(this, 3, "UpdateInterval", &m_updateInterval);  // accepted; the water keeps its own pace
    BindString("AlphaTexture", &m_alphaTexture);
    BindInt("Effect", &m_effect);
    BindFloat("WaterInterval", &m_waterInterval);
    BindFloat("SoundTrigLevel", &m_soundTrigLevel);
    BindFloat("SoundAttenuate", &m_soundAttenuate);
    m_grid.Create(device, kCells);
    for (int b = 0; b <= kCells; ++b) {
        for (int a = 0; a <= kCells; ++a) {
            RenderVertex& vertex = m_grid.At(a, b);
            const float u = static_cast<float>(a) / kCells;
            const float v = static_cast<float>(b) / kCells;
            vertex.x = (u - 0.5f) * kWidth;
            vertex.y = (v - 0.5f) * kHeight;
            vertex.diffuse = 0x00FFFFFF;
            vertex.u0 = u;
            vertex.v0 = v;
        }
    }
    // ShapeSurface adds its heights to this rest copy on every frame, so they do not pile up in
    // the vertices.
    m_grid.KeepAsRest();
}

void CWaterTextLayer::Init() {
    m_surface = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_environment = MakeLayerTexture(m_device, m_envMapFile, "");
    m_textMaps.clear();
    for (const std::string& file : SplitList(m_textMapList)) m_textMaps.push_back(LoadTextMap(file));
    m_mapIndex = 0;
    m_pending = nullptr;
    m_fields = {};
    m_current = 0;
    m_lastStep = CreatedAt();
}

void CWaterTextLayer::Release() {
    if (m_surface) m_device->ReleaseTextureDeferred(m_surface);
    if (m_environment) m_device->ReleaseTextureDeferred(m_environment);
    m_surface = m_environment = nullptr;
    m_textMaps.clear();
    m_pending = nullptr;
    m_grid.Release();
}

CWaterTextLayer::HeightField CWaterTextLayer::LoadTextMap(const std::string& file) {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    CTexture* decoder = m_device->CreateTexture();
    try {
        decoder->LoadGFX(file.c_str(), pixels, width, height);
    } catch (...) {
        // The texture serves only as a decoder, so it is given back on a failed load too before
        // the error travels on.
        m_device->ReleaseTexture(decoder);
        throw;
    }
    m_device->ReleaseTexture(decoder);
    // Nearest sample of the blue channel (the first byte of each 3-byte pixel) under each water vertex.
    HeightField map{};
    for (int b = 0; b < kSide; ++b) {
        // Multiplying before dividing keeps the precision: with a height of 32, row 10 reads 10 *
        // 32 / 64 = 5, while dividing first would give 0. As b stays below kSide, the result stays
        // below the height.
        const int row = b * height / kSide;
        for (int a = 0; a < kSide; ++a) {
            const int column = a * width / kSide;
            map[a + b * kSide] = pixels[(static_cast<size_t>(row) * width + column) * 3];
        }
    }
    return map;
}

void CWaterTextLayer::StepWater() {
    const HeightField& from = m_fields[m_current];
    HeightField& to = m_fields[1 - m_current];
    for (int b = 0; b < kSide; ++b) {
        for (int a = 0; a < kSide; ++a) {
            float& cell = to[a + b * kSide];
            // The border is held at 0, which also keeps the neighbour reads below inside the
            // field.
            if (a == 0 || b == 0 || a == kCells || b == kCells) {
                cell = 0.0f;
                continue;
            }
            float neighbours = 0.0f;
            for (int db = -1; db <= 1; ++db)
                for (int da = -1; da <= 1; ++da)
                    if (da != 0 || db != 0) neighbours += from[(a + da) + (b + db) * kSide];
            // The cell still holds its height from two steps back, and subtracting that makes the
            // water swing. A lone 1.0 in calm water gives each neighbour 0.75 * 0.25 = 0.1875; on
            // the next step its own cell becomes 0.75 * (1.5 / 4 - 1.0) = -0.46875. Clearing the
            // target field first would lose this motion.
            cell = kDamping * (neighbours / 4.0f - cell);
        }
    }
    m_current = 1 - m_current;
}

void CWaterTextLayer::ShapeSurface(float blend, float level) {
    const HeightField& current = m_fields[m_current];
    const HeightField& other = m_fields[1 - m_current];
    std::vector<RenderVertex>& vertices = m_grid.Vertices();
    const std::vector<RenderVertex>& rest = m_grid.Rest();
    std::vector<Vector3> normals(vertices.size());
    // All heights must be set before the normals are computed from them. The fields are indexed
    // like the vertices, so the grid has to keep kSide vertices per side.
    for (size_t n = 0; n < vertices.size(); ++n)
        vertices[n].z = rest[n].z + (1.0f - blend) * other[n] + blend * current[n] + level * m_soundAttenuate;
    auto position = [&](size_t n) { return Vector3(vertices[n].x, vertices[n].y, vertices[n].z); };
    for (int b0 = 0; b0 < kCells; ++b0) {
        for (int a0 = 0; a0 < kCells; ++a0) {
            const size_t corner = static_cast<size_t>(a0 + b0 * kSide);
            const size_t triangles[2][3] = {{corner, corner + 1, corner + kSide},
                                            {corner + kSide, corner + 1, corner + 1 + kSide}};
            for (const auto& triangle : triangles) {
                const Vector3 p0 = position(triangle[0]);
                // Both triangles of a cell wind the same way, so flat water gives (0, 0, 1) for
                // each. Unit face normals are summed, so every adjoining triangle weighs the same
                // whatever its size.
                const Vector3 face = Normalize(Cross(position(triangle[1]) - p0, position(triangle[2]) - p0));
                for (size_t index : triangle) normals[index] += face;
            }
        }
    }
    for (size_t n = 0; n < vertices.size(); ++n) {
        const Vector3 normal = Normalize(normals[n]);
        vertices[n].nx = normal.x;
        vertices[n].ny = normal.y;
        vertices[n].nz = normal.z;
        // A tilted surface shifts the environment picture by its normal; where the water is flat
        // the picture stays in place.
        vertices[n].u1 = vertices[n].u0 + normal.x;
        vertices[n].v1 = vertices[n].v0 + normal.y;
    }
}

void CWaterTextLayer::Render(const FrameContext& frame) {
    CRenderDevice* device = m_device;
    ApplyLayerCamera(device, 0.0f, 0.0f, 13.9f, 1.4f, 1.0f, 70.0f, kPi);
    device->SetCullMode(kCullNone);
    device->SetWorldMatrix(Identity().data());
    SetStageColorTextureDiffuse(device);
    device->SetAlphaOp(0, kAlphaOpDisable);
    if (m_effect == 0) {
        device->SetColorOp(1, kColorOpAdd);
        device->SetColorArg1(1, kColorArgTexture);
        device->SetColorArg2(1, kColorArgCurrent);
        device->SetTexture(1, m_environment);
    }
    if (!m_alphaTexture.empty()) {
        // Both arguments are the texture, so its alpha is squared: 0.5 becomes 0.25.
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgTexture);
        device->EnableAlphaBlend(true);
        SetBlend(device, BlendPreset::Alpha);
    }
    device->SetTexture(0, m_surface);

    const float now = frame.now;
    // At most one step is taken per frame, and time beyond the interval is not made up. After a
    // step the blend restarts at 0, which shows the field that was newest before it, so the
    // surface does not jump.
    if (now - m_lastStep > m_waterInterval) {
        m_lastStep = now;
        StepWater();
    }
    // A zero or negative interval steps every frame: the surface shows the newest field.
    const float blend = m_waterInterval > 0.0f ? (now - m_lastStep) / m_waterInterval : 1.0f;
    float left = 0.0f, right = 0.0f;
    CSoundSystem* sound = frame.sound;
    const float level = sound ? static_cast<float>(sound->GetLevel(&left, &right)) / 128.0f : 0.0f;
    ShapeSurface(blend, level);
    m_grid.Draw();

    // The press comes before the trigger check, so a picture chosen on this frame is pressed at
    // the end of the next one and first seen in the draw after that. A full byte adds 255 * 0.005
    // = 1.275.
    if (m_pending) {
        HeightField& current = m_fields[m_current];
        for (size_t n = 0; n < current.size(); ++n) current[n] += (*m_pending)[n] * kPressDepth;
        m_pending = nullptr;
    }
    if (level > m_soundTrigLevel && !m_textMaps.empty()) {
        m_pending = &m_textMaps[m_mapIndex];
        m_mapIndex = (m_mapIndex + 1) % m_textMaps.size();
    }

    // Stage 1 and blending are put back so that the environment stage does not carry over into
    // later drawing.
    device->SetColorOp(1, kColorOpModulate);
    device->SetColorArg1(1, kColorArgTexture);
    device->SetColorArg2(1, kColorArgCurrent);
    device->SetAlphaOp(1, kAlphaOpDisable);
    device->SetTexture(1, nullptr);
    device->EnableAlphaBlend(false);
}
