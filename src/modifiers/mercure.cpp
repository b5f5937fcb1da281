// Mercure: the finished scene image on a grid whose heights ripple with time.
#include "modifiers/mercure.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/log.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

// Catches the scene in a texture between PreRender and Render, then draws it over the whole view
// on a grid whose heights change with local time. Init sizes the target and builds the grid; each
// Render calls Ripple, which asks Height for every vertex and works out the normals anew. With an
// Effect other than 0, m_active stays false and both frame calls return at once.
CMercure::CMercure(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindFloat("WaveCountX", &m_waveCountX);
    BindFloat("WaveCountY", &m_waveCountY);
    BindFloat("Attenuation", &m_attenuation);
    BindInt("GridSize", &m_gridSizeParam);
    BindInt("Effect", &m_effect);
    BindInt("Variant", &m_variant);
    BindInt("TextureSize", &m_textureSize);
}

void CMercure::Init() {
    InitBase();
    // Only Effect 0 has a drawing; any other leaves the scene as the player draws it.
    m_active = m_effect == 0;
    // No target or grid is created on this path, so m_active has to be false before PreRender and
    // Render look at them.
    if (!m_active) {
        LogPrint("Warning : %s has no Effect %d, it changes nothing", Describe().c_str(), m_effect);
        return;
    }
    if (m_gridSizeParam > kMaxGridSize) {
        ThrowUserError("%s\r\nGridSize %d is more than Mercure's grid can hold (at most %d)", Describe().c_str(),
                       m_gridSizeParam, kMaxGridSize);
    }
    // Small values, zero and negative ones included, are raised to 4, which also keeps the step
    // below finite.
    m_gridSize = std::max(static_cast<int>(m_gridSizeParam), kMinGridSize);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. On a device limited to 2048, a TextureSize of 5000 becomes 2048 and 10 becomes
    // 64.
    m_targetSize = std::clamp(static_cast<int>(m_textureSize), kMinTextureSize,
                              std::max(kMinTextureSize, m_device->GetMaxTextureSize()));
    m_target = MakeRenderTarget(m_device, m_targetSize);

    const int side = m_gridSize + 1;
    const int cells = m_gridSize * m_gridSize;
    m_grid = m_device->CreateVertexBuffer();
    m_grid->Create(false, side * side, cells * 6, false);
    auto* vertices = static_cast<RenderVertex*>(m_grid->Lock());
    const float step = 1.0f / static_cast<float>(m_gridSize);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            RenderVertex& vertex = vertices[j * side + i];
            vertex = RenderVertex{};
            const float u = static_cast<float>(i) * step;
            const float v = static_cast<float>(j) * step;
            // Centred on the origin and one unit wide, to match the 1 by 1 orthographic view set
            // in Render.
            vertex.x = u - 0.5f;
            vertex.y = v - 0.5f;
            vertex.nz = 1.0f;
            vertex.diffuse = 0xFFFFFFFF;
            vertex.u0 = u;
            // Texture v runs downwards while y runs upwards, so the bottom row takes v = 1.
            vertex.v0 = 1.0f - v;
        }
    }
    m_grid->Unlock();
    // This copy of the indices stays in memory because Ripple walks the triangles each frame.
    m_indices.clear();
    m_indices.reserve(static_cast<size_t>(cells) * 6);
    for (int j = 0; j < m_gridSize; ++j) {
        for (int i = 0; i < m_gridSize; ++i) {
            // With GridSize 40 a row has 41 vertices, and the first cell becomes the triangles 0,
            // 1, 41 and 41, 1, 42.
            const auto a = static_cast<uint16_t>(j * side + i);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + side);
            const auto d = static_cast<uint16_t>(c + 1);
            for (uint16_t index : {a, b, c, c, b, d}) m_indices.push_back(index);
        }
    }
    std::copy(m_indices.begin(), m_indices.end(), m_grid->LockIndices());
    m_grid->UnlockIndices();
    m_normals.assign(static_cast<size_t>(side) * side, Vector3());
}

// Also fits an inactive modifier, whose two pointers are still null.
void CMercure::Release() {
    if (m_grid) m_device->DeleteVertexBuffer(m_grid);
    m_grid = nullptr;
    if (m_target) m_device->ReleaseTextureDeferred(m_target);
    m_target = nullptr;
}

void CMercure::PreRender(const FrameContext& frame) {
    if (!m_active) return;
    m_device->SetRenderTarget(m_target);
    m_device->Clear(0);
}

// Takes vertex positions from -0.5 to 0.5. The result depends only on place, time and parameters,
// so nothing is carried over between frames.
float CMercure::Height(float x, float y) const {
    const float t = m_localTime;
    switch (m_variant) {
        case 1: {
            // Measured from the grid's corner at (0.5, 0.5); with t + d in the sine, the rings
            // close in on that corner.
            const float d = std::hypot(x - 0.5f, y - 0.5f);
            return 0.0025f * std::sin(10.0f * (t + d));
        }
        case 2: {
            const float d = std::hypot(x, y);
            // Rings travel outwards from the centre, and the second factor lowers them from about
            // 0.004 there to 0.0012 at the corners.
            return std::sin(10.0f * (t + 1.0f - d)) * std::sin(0.004f * (1.0f - d));
        }
        case 3: {
            const float d = std::hypot(x, y);
            // The inner sine stays within 1, so its cosine stays between 0.54 and 1: the divisor
            // is never zero and heights run from 2.5 to about 4.63.
            return 1.0f / (0.4f * std::cos(std::sin(t + 10.0f - d)));
        }
        default: {
            // Without an attenuation there is nothing to divide the waves by: the surface stays flat.
            if (m_attenuation == 0.0f) return 0.0f;
            const float wave = std::cos(m_waveCountX * x + t) * std::cos(m_waveCountY * y + 0.7f * t) *
                               std::sin(m_waveCountX * x + m_waveCountY * y + 2.0f * t);
            // The product of three waves is at most 1, so an attenuation of 700 keeps heights
            // under 0.0015; fabs folds the troughs into crests.
            return std::fabs(wave / m_attenuation);
        }
    }
}

void CMercure::Ripple() {
    const int side = m_gridSize + 1;
    auto* vertices = static_cast<RenderVertex*>(m_grid->Lock());
    const int count = side * side;
    for (int n = 0; n < count; ++n) {
        vertices[n].z = Height(vertices[n].x, vertices[n].y);
        // The sums start from zero each frame, or the last frame's faces would still count.
        m_normals[n] = Vector3();
    }
    for (size_t n = 0; n + 2 < m_indices.size(); n += 3) {
        const RenderVertex& a = vertices[m_indices[n]];
        const RenderVertex& b = vertices[m_indices[n + 1]];
        const RenderVertex& c = vertices[m_indices[n + 2]];
        // Left unnormalised, so larger triangles weigh more in the normals they share. On a flat
        // grid the order a, b, c gives a normal along +z.
        const Vector3 face = Cross(Vector3(b.x - a.x, b.y - a.y, b.z - a.z), Vector3(c.x - a.x, c.y - a.y, c.z - a.z));
        for (int k = 0; k < 3; ++k) m_normals[m_indices[n + k]] += face;
    }
    for (int n = 0; n < count; ++n) {
        const float length = Length(m_normals[n]);
        // A sum of zero length has no direction to divide out, so the normal falls back to
        // straight along z.
        const Vector3 normal = length > 0.0f ? m_normals[n] / length : Vector3(0.0f, 0.0f, 1.0f);
        vertices[n].nx = normal.x;
        vertices[n].ny = normal.y;
        vertices[n].nz = normal.z;
    }
    m_grid->Unlock();
}

void CMercure::Render(const FrameContext& frame) {
    if (!m_active) return;
    m_device->SetRenderTarget(nullptr);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(false);
    m_device->SetCullMode(kCullNone);
    // Saves the scene's matrices before the orthographic view replaces them; PopMatrices brings
    // them back for later drawing.
    m_device->PushMatrices();
    m_device->SetOrtho(1.0f, 1.0f, 20.0f, -20.0f);
    const Matrix16 identity = Identity();
    m_device->SetWorldMatrix(identity.data());
    Ripple();
    m_device->SetTexture(0, m_target);
    m_grid->DrawIndexed();
    m_device->EnableZBuffer(true);
    m_device->PopMatrices();
}
