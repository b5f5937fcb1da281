// The wipe layer ("GFXSlider"): a bright front sweeping across a picture, column by column on a grid.
#include "layers/gfx_slider.h"

#include <algorithm>

#include "base/error.h"
#include "render/device_objects.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

// Sweeps a front across a picture by rewriting the vertex colours of a Width x Height grid. Init
// checks the parameters and makes the textures and grids. DrawStable then asks SlideFront how many
// columns the front has crossed, recolours the grids and adds them to the screen. Effect 0 shows
// the whole picture with a bright band passing over it, while effect 1 lets the picture itself
// appear behind the front. Width and Height must keep their Init values, because the colouring
// loops index the buffers with them.
CGfxSlider::CGfxSlider(CRenderDevice* device) : CEnvelopeLayer(device) {
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("TextureSlide", &m_textureSlide);
    BindString("TextureSlideAlpha", &m_textureSlideAlpha);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("Width", &m_width);
    BindInt("Height", &m_height);
    BindInt("SlideLenght", &m_slideLenght);
    BindInt("SlideMaxSeg", &m_slideMaxSeg);
    BindFloat("SlideStart", &m_slideStart);
    BindFloat("SlideEnd", &m_slideEnd);
    BindInt("Effect", &m_effect);
    BindFloat("Vibration", &m_vibration);
}

void CGfxSlider::Init() {
    if (m_effect != 0 && m_effect != 1) ThrowUserError("CGfxSlider : No effects over %d", 1);
    // Grid vertices are reached through 16-bit indices.
    long long vertices = (static_cast<long long>(m_width) + 1) * (static_cast<long long>(m_height) + 1);
    // The count is made in 64 bits because 70000 x 70000 cells would give about 4.9 billion
    // vertices, too many for a 32-bit int. Testing before anything is created means that a throw
    // leaves no texture or buffer behind.
    if (m_width < 1 || m_height < 1 || vertices > kMaxElements) {
        ThrowUserError("Layer [%s]\r\nA grid of Width %d x Height %d cells cannot be made (1 to %d vertices)",
                       Describe().c_str(), m_width, m_height, kMaxElements);
    }
    m_base = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_slide = MakeLayerTexture(m_device, m_textureSlide, m_textureSlideAlpha);
    m_bandGrid = MakeGrid();
    // Effect 1 draws both grids in one frame with different colours, so it needs a second buffer.
    // It exists only if Effect was already 1 here.
    if (m_effect == 1) m_revealGrid = MakeGrid();
    m_quad = UnitQuad();
    CEnvelopeLayer::Init();
}

void CGfxSlider::Release() {
    if (m_bandGrid) m_device->DeleteVertexBuffer(m_bandGrid);
    if (m_revealGrid) m_device->DeleteVertexBuffer(m_revealGrid);
    m_bandGrid = m_revealGrid = nullptr;
    if (m_base) m_device->ReleaseTextureDeferred(m_base);
    if (m_slide) m_device->ReleaseTextureDeferred(m_slide);
    m_base = m_slide = nullptr;
}

// Neighbouring cells share their corner vertices, so 4 x 2 cells take 5 x 3 = 15 vertices and 6 x
// 4 x 2 = 48 indices.
CVertexBuffer* CGfxSlider::MakeGrid() {
    const int columns = m_width, rows = m_height;
    const int vertexCount = (columns + 1) * (rows + 1);
    const int indexCount = 6 * columns * rows;
    CVertexBuffer* grid = m_device->CreateVertexBuffer();
    grid->Create(false, vertexCount, indexCount, false);
    if (auto* vertices = static_cast<RenderVertex*>(grid->Lock())) {
        // A regular grid over the unit quad, texture coordinates 0..1 with v downwards.
        for (int row = 0; row <= rows; ++row) {
            for (int q = 0; q <= columns; ++q) {
                RenderVertex& vertex = vertices[row * (columns + 1) + q];
                vertex = RenderVertex{};
                float u = static_cast<float>(q) / static_cast<float>(columns);
                float up = static_cast<float>(row) / static_cast<float>(rows);
                vertex.x = u - 0.5f;
                vertex.y = up - 0.5f;
                vertex.u0 = u;
                vertex.v0 = 1.0f - up;
                vertex.diffuse = 0x00FFFFFF;
            }
        }
        grid->Unlock();
    }
    if (uint16_t* indices = grid->LockIndices()) {
        int n = 0;
        for (int row = 0; row < rows; ++row) {
            for (int q = 0; q < columns; ++q) {
                // The numbering matches the vertex loop above and the loops of ColourBand and
                // ColourReveal: with 4 columns, row 1, column 2 is vertex 7. The limit checked in
                // Init keeps it within 16 bits.
                auto at = [&](int r, int c) { return static_cast<uint16_t>(r * (columns + 1) + c); };
                indices[n++] = at(row, q);
                indices[n++] = at(row + 1, q);
                indices[n++] = at(row + 1, q + 1);
                indices[n++] = at(row, q);
                indices[n++] = at(row + 1, q + 1);
                indices[n++] = at(row, q + 1);
            }
        }
        grid->UnlockIndices();
    }
    return grid;
}

// Pushes the matrices, so each caller must pop them when it has finished. Blending is left off,
// and whoever needs it turns it on.
void CGfxSlider::Begin() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    SetStageColorTextureDiffuse(device);
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
    device->EnableZBuffer(false);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    SetBlend(device, BlendPreset::Alpha);
    Matrix16 world = Multiply(Scaling(m_xScale, m_yScale, 1.0f), Translation(m_xOffset, m_yOffset, 0.0f));
    if (m_vibration != 0.0f) world = Multiply(VibrationWorld(m_vibration), world);
    device->SetWorldMatrix(world.data());
}

void CGfxSlider::DrawFading() {
    Begin();
    // Without blending, the envelope's alpha would have no effect on the picture.
    m_device->EnableAlphaBlend(true);
    Quad work = m_quad;
    int alpha = AlphaByte(GetIntensity() * 255.0f);
    for (RenderVertex& vertex : work) vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
    m_device->SetTexture(0, m_base);
    m_device->Draw(kTriangleStrip, work.data(), 4);
    m_device->PopMatrices();
}

// Gives the front's position in columns, or -1 when no slide is running. With SlideStart 1,
// SlideEnd 3 and Width 20, time 2 gives 10. The last test also keeps the division from meeting a
// zero or negative span.
float CGfxSlider::SlideFront() const {
    float tau = m_localTime;
    if (tau < m_slideStart || tau > m_slideEnd || m_slideEnd <= m_slideStart) return -1.0f;
    return (tau - m_slideStart) / (m_slideEnd - m_slideStart) * static_cast<float>(m_width);
}

void CGfxSlider::ColourBand(CVertexBuffer* grid, float front) {
    auto* vertices = static_cast<RenderVertex*>(grid->Lock());
    if (!vertices) return;
    const float length = static_cast<float>(std::max(m_slideLenght, 1));
    for (int row = 0; row <= m_height; ++row) {
        for (int q = 0; q <= m_width; ++q) {
            float column = static_cast<float>(q);
            int alpha = 0;
            if (column <= front) {
                // Behind the front the band fades out over SlideLenght columns. With a length of
                // 10 and the front at 12, column 7 gets (9 - 5) / 10 of 255, about 102, and column
                // 3 gets 0. The next branch keeps the SlideMaxSeg columns ahead at full alpha.
                alpha = AlphaByte(std::max(0.0f, (length - 1.0f - (front - column)) / length * 255.0f));
            } else if (column <= front + static_cast<float>(m_slideMaxSeg)) {
                alpha = 255;
            }
            vertices[row * (m_width + 1) + q].diffuse = WithAlpha(0xFFFFFF, alpha);
        }
    }
    grid->Unlock();
}

void CGfxSlider::ColourReveal(RevealState state, float front) {
    // Before and After give the whole grid one colour, so they are written once, on the change of
    // state. Sliding has to be rewritten on each frame because the front moves.
    if (state == m_revealState && state != RevealState::Sliding) return;
    m_revealState = state;
    auto* vertices = static_cast<RenderVertex*>(m_revealGrid->Lock());
    if (!vertices) return;
    const float length = static_cast<float>(std::max(m_slideLenght, 1));
    for (int row = 0; row <= m_height; ++row) {
        for (int q = 0; q <= m_width; ++q) {
            uint32_t colour = 0x00FFFFFF;
            if (state == RevealState::Before) {
                colour = 0;
            } else if (state == RevealState::After) {
                colour = 0xFFFFFFFF;
            } else if (static_cast<float>(q) <= front) {
                // The picture brightens some way behind the front. With a length of 9 and the
                // front at 20, column 15 gives t = 9 and grey 0, column 11 gives t = 5 and about
                // 113, and column 6 gives t = 0 and the full 255.
                float t = std::max(0.0f, length - 1.0f - (front - static_cast<float>(q) - 2.0f / 3.0f * length));
                uint32_t grey = static_cast<uint32_t>(AlphaByte(255.0f - t / length * 255.0f));
                colour = 0xFF000000u | grey * 0x010101u;
            }
            vertices[row * (m_width + 1) + q].diffuse = colour;
        }
    }
    m_revealGrid->Unlock();
}

void CGfxSlider::DrawGrid(CVertexBuffer* grid, CTexture* texture) {
    m_device->EnableAlphaBlend(true);
    // Keeping the destination whole makes the grid add light to what is already drawn, so black or
    // zero alpha leaves the screen unchanged. Begin sets the plain alpha blend again for the next
    // draw.
    m_device->SetDestBlend(kBlendOne);
    m_device->SetTexture(0, texture);
    grid->DrawIndexed();
}

void CGfxSlider::DrawStable() {
    Begin();
    float front = SlideFront();
    if (m_effect == 0) {
        Quad work = m_quad;
        m_device->SetTexture(0, m_base);
        // Drawn while blending is still off, so the picture is opaque and the band is added on top
        // of it.
        m_device->Draw(kTriangleStrip, work.data(), 4);
        if (front >= 0.0f) {
            ColourBand(m_bandGrid, front);
            DrawGrid(m_bandGrid, m_slide);
        }
    } else {
        // A front of -1 can mean too early or too late, so the start time is tested first. If
        // SlideEnd is not after SlideStart, the state goes straight from Before to After.
        RevealState state = m_localTime < m_slideStart ? RevealState::Before
                            : front >= 0.0f           ? RevealState::Sliding
                                                      : RevealState::After;
        ColourReveal(state, front);
        DrawGrid(m_revealGrid, m_base);
        if (state == RevealState::Sliding) {
            ColourBand(m_bandGrid, front);
            DrawGrid(m_bandGrid, m_slide);
        }
    }
    m_device->PopMatrices();
}
