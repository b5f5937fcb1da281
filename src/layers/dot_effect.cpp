// The dot layer ("DotEffect"): a scene player whose scene is rendered small and redrawn as a 64 x 64
// grid of dots, each as big as its pixel is bright.
#include "layers/dot_effect.h"

#include <cmath>
#include <cstring>

#include "layers/layer_common.h"
#include "render/texture.h"

namespace {

constexpr float kCameraDistance = 5.0f;
constexpr float kCameraFov = 0.7853982f;

}  // namespace

CDotEffect::CDotEffect(CRenderDevice* device) : CMDLPlayer(device) {
    DeclareAccessor(this, 0, "Texture", &m_textureFile);
    DeclareAccessor(this, 1, "AlphaTexture", &m_alphaTexture);
}

void CDotEffect::Init() {
    CMDLPlayer::Init();
    m_render = m_device->CreateTexture();
    m_render->CreateRenderTarget(kSide, nullptr, 0);
    m_dot = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_values.fill(0);
}

void CDotEffect::Release() {
    if (m_render) m_device->ReleaseTexture(m_render);
    if (m_dot) m_device->ReleaseTextureDeferred(m_dot);
    m_render = m_dot = nullptr;
    CMDLPlayer::Release();
}

void CDotEffect::Render(const FrameContext& frame) {
    CRenderDevice* device = m_device;
    device->SetRenderTarget(m_render);
    device->Clear(0);
    CMDLPlayer::Render(frame);
    device->SetRenderTarget(nullptr);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    SetBlend(device, BlendPreset::Alpha);
    device->SetTexture(0, m_dot);
    ApplyLayerCamera(device, 0.0f, 0.0f, -kCameraDistance, kCameraFov, 1.0f, 1500.0f);
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    ReadValues();
    DrawDots();
}

// The low five bits of a 16-bit pixel are its blue; a 32-bit target gives the top five bits of its blue.
void CDotEffect::ReadValues() {
    if (!m_render) return;
    const int bits = m_render->GetBits();
    const int side = m_render->GetWidth();
    int pitch = 0;
    const auto* pixels = static_cast<const uint8_t*>(m_render->LockPixels(&pitch));
    if (!pixels || side < kSide || (bits != 16 && bits != 32) || pitch < side * (bits / 8)) {
        if (pixels) m_render->UnlockPixels();
        m_values.fill(0);
        return;
    }
    for (int row = 0; row < kSide; ++row) {
        const uint8_t* line = pixels + static_cast<size_t>(row) * pitch;
        for (int column = 0; column < kSide; ++column) {
            uint8_t value;
            if (bits == 16) {
                uint16_t pixel;
                std::memcpy(&pixel, line + column * 2, 2);
                value = pixel & 0x1F;
            } else {
                value = line[column * 4] >> 3;
            }
            m_values[static_cast<size_t>(row * kSide + column)] = value;
        }
    }
    m_render->UnlockPixels();
}

// The grid fills the view at z = 0: each dot's cell is a 64th of the height seen there, and a dot of
// full value fills its cell.
void CDotEffect::DrawDots() {
    const float halfHeight = kCameraDistance * std::tan(kCameraFov / 2.0f);
    const float aspect = m_device->GetHeight() > 0 ? float(m_device->GetWidth()) / float(m_device->GetHeight()) : 1.0f;
    const float cellHeight = 2.0f * halfHeight / kSide;
    const float cellWidth = cellHeight * aspect;
    Quad dot;
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            const float size = m_values[static_cast<size_t>(row * kSide + column)] / float(kLevels);
            // Row 0 is the top of the render, column 0 its left.
            const float x = (column + 0.5f - kSide / 2) * cellWidth;
            const float y = (kSide / 2 - row - 0.5f) * cellHeight;
            dot = DoubleQuad();
            for (RenderVertex& vertex : dot) {
                vertex.x = x + vertex.x * cellWidth / 2.0f * size;
                vertex.y = y + vertex.y * cellHeight / 2.0f * size;
                // Opaque white: the dots blend by texture alpha x diffuse alpha, and a diffuse alpha of 0
                // would leave every dot invisible.
                vertex.diffuse = 0xFFFFFFFF;
            }
            m_device->Draw(kTriangleStrip, dot.data(), 4);
        }
    }
}
