// Printing with the module's font: one textured quad per character, sent in batches.
#include "render/atlas_font.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

// Text is drawn from a texture that holds all the glyphs. SetAtlas turns a brightness map into
// that texture and keeps each glyph's box as fractions of its size; DrawText turns the boxes back
// into pixel sizes and lays the quads out along a pen position, and Print formats its arguments
// and passes the text on. Until SetAtlas has succeeded once, drawing does nothing. The atlas side
// grows with the point size: 20 points give 256, 21 to 40 give 512, 41 gives 1024.
int AtlasSizeForPoints(int points) {
    if (points > 40) return 1024;
    if (points > 20) return 512;
    return 256;
}

CAtlasFont::CAtlasFont(CRenderDevice* device, const char* fileName, const char* typeface, int points, int styleFlags)
    : CBitmapFont(device, fileName), m_points(points), m_styleFlags(styleFlags) {
    std::snprintf(m_typeface, sizeof(m_typeface), "%s", typeface ? typeface : "");
}

CAtlasFont::~CAtlasFont() {
    // The texture goes back to the device that made it, so the device must outlive the font.
    if (m_texture && m_device) m_device->ReleaseTexture(m_texture);
}

// Any early return leaves the former texture and its measurements in use: the old texture is
// released only after the new one has uploaded.
void CAtlasFont::SetAtlas(const FontAtlasImage& atlas, float scale) {
    if (!m_device || atlas.width <= 0 || atlas.height <= 0 ||
        atlas.brightness.size() < static_cast<size_t>(atlas.width) * atlas.height || scale <= 0.0f)
        return;
    std::vector<uint8_t> pixels(static_cast<size_t>(atlas.width) * atlas.height * 4);
    for (size_t i = 0; i < atlas.brightness.size() && i * 4 < pixels.size(); ++i) {
        // White texels leave the shape to alpha alone. Brightness 0x9C gives 9 * 17 = 153, 0xFF
        // gives 15 * 17 = 255, and anything below 0x10 gives 0.
        pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 255;
        // The atlas keeps four bits of alpha; a texel with no coverage stays fully transparent.
        pixels[i * 4 + 3] = static_cast<uint8_t>((atlas.brightness[i] >> 4) * 17);
    }
    CTexture* texture = m_device->CreateTexture();
    if (!texture) return;
    // A key of its own, so that no other texture (or another font's atlas) is shared with this one.
    char key[128];
    std::snprintf(key, sizeof(key), "<font atlas %s %d %d %p>", m_typeface, m_points, m_styleFlags,
                  static_cast<void*>(this));
    texture->SetAlphaMap(key, 255);
    if (!texture->Upload(pixels.data(), atlas.width, atlas.height, true, true)) {
        m_device->ReleaseTexture(texture);
        return;
    }
    if (m_texture) m_device->ReleaseTexture(m_texture);
    m_texture = texture;
    m_textureWidth = texture->GetWidth() > 0 ? texture->GetWidth() : atlas.width;
    m_textureHeight = texture->GetHeight() > 0 ? texture->GetHeight() : atlas.height;
    m_textureScale = scale;
    // Rounded to whole pixels, as this is the line step: a cell of 33 texels at scale 2 gives 17.
    m_cellHeight = static_cast<int>(std::lround(static_cast<float>(atlas.cellHeight) / scale));
    m_height = m_cellHeight;
    for (int i = 0; i < kAtlasCharCount; ++i) {
        const GlyphBox& box = atlas.boxes[i];
        // DrawText multiplies by the same texture size, so both must change together.
        m_charBoxes[i][0] = static_cast<float>(box.x) / static_cast<float>(m_textureWidth);
        m_charBoxes[i][1] = static_cast<float>(box.y) / static_cast<float>(m_textureHeight);
        m_charBoxes[i][2] = static_cast<float>(box.x + box.width) / static_cast<float>(m_textureWidth);
        m_charBoxes[i][3] = static_cast<float>(box.y + box.height) / static_cast<float>(m_textureHeight);
    }
}

void CAtlasFont::Print(void* target, int x, int y, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatText(format, arguments);
    va_end(arguments);
    DrawText(x, y, text);
}

void CAtlasFont::DrawText(int x, int y, const char* text) {
    if (!m_texture || !m_device || !text || !*text) return;
    CRenderDevice& device = *m_device;
    const float screenWidth = static_cast<float>(device.GetWidth() > 0 ? device.GetWidth() : 640);
    const float screenHeight = static_cast<float>(device.GetHeight() > 0 ? device.GetHeight() : 480);
    // Only fog and lighting are read here and put back at the end; the other states get fixed
    // values there.
    const bool fogWasOn = device.IsFogOn();
    const bool lightingWasOn = device.IsLightingOn();

    // Pixel coordinates: x to the right, y down, depth 0.9. Pixel edges fall on whole coordinates here, so the
    // quads need no half-pixel shift to put each texel on one pixel.
    device.PushMatrices();
    device.SetOrtho(screenWidth, screenHeight, 0.0f, 1.0f);
    device.EnableAlphaBlend(true);
    SetBlend(&device, BlendPreset::Alpha);
    // Atlas alpha is either 0 or at least 17, so a threshold of 8 drops empty texels and keeps the
    // faintest covered ones.
    device.SetAlphaTest(true, 0x08);
    device.SetAlphaFunc(kCompareGreaterEqual);
    device.EnableZBuffer(false);
    device.EnableLighting(false);
    device.EnableFog(false);
    device.SetCullMode(kCullNone);
    // Letters are filled, whatever a wireframe mesh drawn before them left behind.
    device.SetFillMode(kFillSolid);
    device.SetTexture(0, m_texture);
    device.SetColorOp(0, kColorOpModulate);
    device.SetColorArg1(0, kColorArgTexture);
    device.SetColorArg2(0, kColorArgDiffuse2);
    device.SetAlphaOp(0, kAlphaOpModulate);
    device.SetAlphaArg1(0, kAlphaArgTexture);
    device.SetAlphaArg2(0, kAlphaArgDiffuse);
    // Ends the chain after the font texture, so a second stage left on by earlier drawing has no
    // say in the letters.
    device.SetColorOp(1, kColorOpDisable);
    device.SetAlphaOp(1, kAlphaOpDisable);
    device.SetFiltering(0, true);

    RenderVertex batch[kBatchChars * 6];
    int count = 0;
    // Resetting the count at kBatchChars keeps the quad index inside the array; the last call
    // draws the remainder, or nothing when the text filled its batches exactly.
    auto flush = [&] {
        if (count > 0) device.Draw(kTriangleList, batch, count * 6);
        count = 0;
    };
    const float halfWidth = screenWidth * 0.5f;
    const float halfHeight = screenHeight * 0.5f;
    float penX = static_cast<float>(x);
    float penY = static_cast<float>(y);
    for (const char* c = text; *c; ++c) {
        unsigned char code = static_cast<unsigned char>(*c);
        if (code == '\n') {
            penX = static_cast<float>(x);
            penY += static_cast<float>(m_cellHeight);
            continue;
        }
        // Characters outside the atlas are skipped and leave the pen where it was.
        if (code < kAtlasFirstChar || code >= kAtlasFirstChar + kAtlasCharCount) continue;
        const float* box = m_charBoxes[code - kAtlasFirstChar];
        // Back from fractions to screen pixels: a glyph 24 texels wide at scale 2 is 12 pixels
        // wide, which is also how far the pen moves.
        const float width = (box[2] - box[0]) * static_cast<float>(m_textureWidth) / m_textureScale;
        const float height = (box[3] - box[1]) * static_cast<float>(m_textureHeight) / m_textureScale;
        // The projection has its origin mid-screen with y up. On 640 x 480, a pen at (10, 20)
        // gives left -310 and top 220.
        const float left = penX - halfWidth, right = penX + width - halfWidth;
        const float top = halfHeight - penY, bottom = halfHeight - (penY + height);
        auto corner = [&](float px, float py, float u, float v) {
            return RenderVertex{px, py, 0.9f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, u, v, u, v};
        };
        RenderVertex* quad = &batch[count * 6];
        quad[0] = corner(left, bottom, box[0], box[3]);
        quad[1] = corner(left, top, box[0], box[1]);
        quad[2] = corner(right, bottom, box[2], box[3]);
        quad[3] = corner(right, top, box[2], box[1]);
        // The second triangle reuses the bottom right and top left corners, so the two halves meet
        // along that diagonal.
        quad[4] = quad[2];
        quad[5] = quad[1];
        penX += width;
        if (++count == kBatchChars) flush();
    }
    flush();

    // Blending ends off and the depth buffer on, whatever they were before; a caller that needs
    // otherwise must set them again.
    device.SetAlphaTest(false, 0);
    device.EnableAlphaBlend(false);
    device.EnableZBuffer(true);
    device.EnableLighting(lightingWasOn);
    device.EnableFog(fogWasOn);
    device.PopMatrices();
}
