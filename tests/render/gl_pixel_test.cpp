// Pictures from the OpenGL module, headless on EGL: what the render states must produce, read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/d3d8_device.h"
#include "platform/gl_objects.h"
#include "render/texture.h"
#include "support/vertex_shader_builder.h"
#include "gl_pixel_fixture.h"

namespace {

using namespace gl_pixels;

TEST_P(GLPixels, ClearColorAndRowOrder) {
    m_device->SetClearColor(1.0f, 0.5f, 0.25f, 0);
    m_device->Clear(0);
    ExpectColor(0, 0, {255, 127, 63}, 1);
    // A quad on the upper half lands in the first rows of the read-back.
    Quad(0xFF00FF00, -0.5f, 0.0f, 0.5f, 0.5f);
    ExpectColor(kSize / 2, 2, {0, 255, 0});
    ExpectColor(kSize / 2, kSize - 3, {255, 127, 63}, 1);
}

class GLPixels16 : public GLPixels {
protected:
    void SetUp() override { OpenDevice(16); }
};

TEST_P(GLPixels16, ReadBackBytesThroughTheColourMasks) {
    const uint32_t* masks = m_device->GetColorMasks();
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    m_device->SetClearColor(1.0f, 0.5f, 0.25f, 0);
    m_device->Clear(0);
    int pitch = 0;
    auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
    EXPECT_EQ(pitch, kSize * 2);
    uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);  // little-endian R5G6B5
    EXPECT_EQ((word & masks[0]) >> 11, 31u);
    EXPECT_NEAR(static_cast<int>((word & masks[1]) >> 5), 31, 1);
    EXPECT_NEAR(static_cast<int>(word & masks[2]), 8, 1);
}

TEST_P(GLPixels, TextureStageOperations) {
    CTexture* texture = Texture({0x80C08040, 0x80C08040, 0x80C08040, 0x80C08040});
    m_device->SetTextureFactor(0x40FFFFFF);
    struct Case {
        const char* what;
        ColorOp op;
        ColorArg arg1, arg2;
        Rgb expected;
    } cases[] = {
        {"texture x diffuse", kColorOpModulate, kColorArgTexture, kColorArgDiffuse, {96, 64, 0}},
        {"texture", kColorOpSelectArg1, kColorArgTexture, kColorArgDiffuse, {192, 128, 64}},
        {"diffuse", kColorOpSelectArg1, kColorArgDiffuse, kColorArgTexture, {128, 128, 0}},
        {"add", kColorOpAdd, kColorArgTexture, kColorArgDiffuse, {255, 255, 64}},
        {"add signed", kColorOpAddSigned, kColorArgTexture, kColorArgDiffuse, {192, 128, 0}},
        // Texture factor alpha 0x40: a quarter of the texture, three quarters of the diffuse.
        {"blend by factor alpha", kColorOpBlendFactorAlpha, kColorArgTexture, kColorArgDiffuse, {144, 128, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_device->Clear(0);
        m_device->SetTexture(0, texture);
        m_device->SetColorOp(0, c.op);
        m_device->SetColorArg1(0, c.arg1);
        m_device->SetColorArg2(0, c.arg2);
        Quad(0xFF808000);
        ExpectColor(kSize / 2, kSize / 2, c.expected, 4);
    }
}

TEST_P(GLPixels, AlphaStageAndBlendFactorPairs) {
    CTexture* texture = Texture({0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF});
    m_device->SetTexture(0, texture);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetAlphaOp(0, kAlphaOpModulate);
    m_device->SetAlphaArg1(0, kAlphaArgTexture);
    m_device->SetAlphaArg2(0, kAlphaArgDiffuse);
    m_device->EnableAlphaBlend(true);
    // Source: (200, 100, 0) with alpha 0.5 (texture) x 0.5 (diffuse) = 0.25; destination (40, 80, 160).
    const float a = 0.25f;
    const float src[3] = {200, 100, 0}, dst[3] = {40, 80, 160};
    struct Case {
        BlendFactor source, destination;
    } cases[] = {{kBlendSrcAlpha, kBlendInvSrcAlpha}, {kBlendOne, kBlendOne},       {kBlendSrcAlpha, kBlendOne},
                 {kBlendZero, kBlendSrcColor},        {kBlendDestColor, kBlendZero}, {kBlendOne, kBlendInvSrcColor},
                 {kBlendInvDestColor, kBlendOne},     {kBlendOne, kBlendZero}};
    auto factor = [&](BlendFactor f, int channel) -> float {
        switch (f) {
        case kBlendZero: return 0;
        case kBlendOne: return 1;
        case kBlendSrcColor: return src[channel] / 255;
        case kBlendInvSrcColor: return 1 - src[channel] / 255;
        case kBlendSrcAlpha: return a;
        case kBlendInvSrcAlpha: return 1 - a;
        case kBlendDestColor: return dst[channel] / 255;
        case kBlendInvDestColor: return 1 - dst[channel] / 255;
        default: return 1;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "," << c.destination);
        m_device->SetClearColor(dst[0] / 255, dst[1] / 255, dst[2] / 255, 0);
        m_device->Clear(0);
        m_device->SetSrcBlend(c.source);
        m_device->SetDestBlend(c.destination);
        Quad(0x80C86400);
        int expected[3];
        for (int ch = 0; ch < 3; ++ch)
            expected[ch] = std::min(255, static_cast<int>(std::lround(src[ch] * factor(c.source, ch) + dst[ch] * factor(c.destination, ch))));
        ExpectColor(kSize / 2, kSize / 2, {expected[0], expected[1], expected[2]}, 4);
    }
}

TEST_P(GLPixels, AlphaTest) {
    m_device->SetAlphaOp(0, kAlphaOpSelectArg1);
    m_device->SetAlphaArg1(0, kAlphaArgDiffuse);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetAlphaFunc(kCompareGreater);
    m_device->SetAlphaTest(true, 128);
    Quad(0x64FF0000);  // alpha 100: refused
    ExpectColor(4, 4, {0, 0, 0});
    m_device->SetAlphaTest(true, 50);
    Quad(0x64FF0000);
    ExpectColor(4, 4, {255, 0, 0});
}

TEST_P(GLPixels, FogModes) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetOrtho(1, 1, 0, 10);
    m_device->EnableFog(true);
    m_device->SetFogColor(0, 0, 1);
    const float depth = 5.0f;
    struct Case {
        FogMode mode;
        float start, end, density, fogFactor;
    } cases[] = {{kFogLinear, 0, 10, 0, 0.5f},
                 {kFogLinear, 2, 6, 0, 0.25f},
                 {kFogExp, 0, 0, 0.1f, std::exp(-0.5f)},
                 {kFogExp2, 0, 0, 0.1f, std::exp(-0.25f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_device->Clear(0);
        m_device->SetFog(c.mode, c.start, c.end, c.density);
        Quad(0xFFFF0000, -0.5f, -0.5f, 0.5f, 0.5f, depth);
        int red = static_cast<int>(std::lround(255 * c.fogFactor));
        ExpectColor(kSize / 2, kSize / 2, {red, 0, 255 - red}, 4);
    }
}

TEST_P(GLPixels, StencilIncrementAndTest) {
    ASSERT_TRUE(m_device->HasStencil());
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->EnableStencil(true);
    m_device->SetStencilFunc(kCompareAlways);
    m_device->SetStencilPass(kStencilIncrement);
    m_device->SetColorWriteMask(false, false, false, false);
    Quad(0xFFFFFFFF, -0.5f, -0.5f, 0.0f, 0.5f);  // left half twice
    Quad(0xFFFFFFFF, -0.5f, -0.5f, 0.0f, 0.5f);
    Quad(0xFFFFFFFF, -0.5f, -0.5f, 0.5f, 0.5f);  // whole screen once
    m_device->SetColorWriteMask(true, true, true, true);
    m_device->SetStencilPass(kStencilKeep);
    m_device->SetStencilFunc(kCompareEqual);
    m_device->SetStencilRef(3);
    Quad(0xFFFF0000);
    m_device->SetStencilRef(1);
    Quad(0xFF0000FF);
    ExpectColor(4, kSize / 2, {255, 0, 0});
    ExpectColor(kSize - 4, kSize / 2, {0, 0, 255});
    // A clear resets the stencil.
    m_device->Clear(0);
    m_device->SetStencilRef(0);
    Quad(0xFF00FF00);
    ExpectColor(4, kSize / 2, {0, 255, 0});
}

TEST_P(GLPixels, LitQuadFollowsTheLightAndMaterial) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    MaterialColors material{};
    float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};  // a, r, g, b
    std::copy(diffuse, diffuse + 4, material.diffuse);
    m_device->SetMaterial(&material);
    RenderLight light;
    light.position[2] = -5;
    m_device->SetLight(0, &light);
    m_device->EnableLight(0, true);
    m_device->EnableLighting(true);
    Quad(0xFF000000);
    ExpectColor(kSize / 2, kSize / 2, {127, 63, 255}, 4);
    // Lighting off: the vertex colour again.
    m_device->EnableLighting(false);
    Quad(0xFF00FF00);
    ExpectColor(kSize / 2, kSize / 2, {0, 255, 0});
    // A light behind the quad leaves it black.
    m_device->EnableLighting(true);
    light.position[2] = 5;
    m_device->SetLight(0, &light);
    Quad(0xFF000000);
    ExpectColor(kSize / 2, kSize / 2, {0, 0, 0});
}

TEST_P(GLPixels, TextureAndRenderTargetOrientation) {
    // Texture rows are top-down: v = 0 is the first row.
    CTexture* texture = Texture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, false);
    m_device->SetTexture(0, texture);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetFiltering(0, false);
    Quad(0xFFFFFFFF);
    ExpectColor(2, 2, {255, 0, 0});
    ExpectColor(kSize - 3, 2, {0, 255, 0});
    ExpectColor(2, kSize - 3, {0, 0, 255});
    ExpectColor(kSize - 3, kSize - 3, {255, 255, 255});

    // Drawn into a render target and back onto the screen, the picture keeps its way up.
    CTexture* target = m_device->CreateTexture();
    m_textures.push_back(target);
    ASSERT_TRUE(target->CreateRenderTarget(16, "", 0));
    m_device->SetRenderTarget(target);
    m_device->Clear(kClearInsideScene);
    Quad(0xFFFFFFFF);
    m_device->SetRenderTarget(nullptr);
    m_device->Clear(0);
    m_device->SetTexture(0, target);
    Quad(0xFFFFFFFF);
    ExpectColor(2, 2, {255, 0, 0});
    ExpectColor(kSize - 3, kSize - 3, {255, 255, 255});
}

TEST_P(GLPixels, CullModes) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    // Top-left, top-right, bottom-left: clockwise on screen.
    RenderVertex v[3] = {};
    v[0].x = -0.5f, v[0].y = 0.5f, v[1].x = 0.5f, v[1].y = 0.5f, v[2].x = -0.5f, v[2].y = -0.5f;
    for (RenderVertex& vertex : v) vertex.diffuse = 0xFFFFFFFF;
    struct Case {
        CullMode mode;
        bool drawn;
    } cases[] = {{kCullNone, true}, {kCullClockwise, false}, {kCullCounterClockwise, true}};
    for (const Case& c : cases) {
        m_device->Clear(0);
        m_device->SetCullMode(c.mode);
        m_device->Draw(kTriangleList, v, 3);
        ExpectColor(4, 4, c.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
    }
}

TEST_P(GLPixels, VertexShaderTransformsAndColours) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("kyrel_gl_" + std::to_string(::getpid()) + ".vso");
    auto bytes = vsasm::TransformAndColorShader();
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    int handle = m_device->LoadVertexShader(file.c_str());
    std::filesystem::remove(file);
    // c0..c3: the rows of a transform scaling x and y by 4 (screen-filling from the quarter-size quad).
    float constants[5][4] = {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0.25f, 0.5f, 1.0f, 1.0f}};
    m_device->SetVertexShaderConstant(0, &constants[0][0], 5);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    // Shaders draw through vertex buffers whose format is the shader handle.
    CVertexBuffer* buffer = m_device->CreateVertexBuffer();
    ASSERT_TRUE(buffer->Create(true, 4, 0, false));
    auto* v = static_cast<RenderVertex*>(buffer->LockDiscard());
    float xs[4] = {-0.25f, 0.25f, -0.25f, 0.25f}, ys[4] = {0.25f, 0.25f, -0.25f, -0.25f};
    for (int i = 0; i < 4; ++i) v[i] = RenderVertex{xs[i], ys[i], 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0};
    buffer->Unlock();
    buffer->SetVertexFormat(static_cast<uint32_t>(handle));
    ASSERT_EQ(buffer->DrawRange(kTriangleStrip, 0, 4), 0);
    m_device->DeleteVertexBuffer(buffer);
    ExpectColor(2, 2, {63, 127, 255});
    ExpectColor(kSize - 3, kSize - 3, {63, 127, 255});
    // Draw from caller memory goes back to the fixed-function pipeline.
    Quad(0xFF00FF00);
    ExpectColor(2, 2, {0, 255, 0});
}

TEST_P(GLPixels, StateBlocksReplayTheirStates) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    int additive = -1;
    m_device->BeginStateBlock();
    m_device->EnableAlphaBlend(true);
    m_device->SetSrcBlend(kBlendOne);
    m_device->SetDestBlend(kBlendOne);
    m_device->EndStateBlock(&additive, 3);
    // Recording does not change the device.
    Quad(0xFF400000);
    Quad(0xFF400000);
    ExpectColor(4, 4, {64, 0, 0});
    m_device->ApplyStateBlock(additive);
    Quad(0xFF400000);
    ExpectColor(4, 4, {128, 0, 0});
    m_device->ReleaseStateBlock(additive);
    EXPECT_EQ(m_device->FindStateBlock(3), -1);
}

TEST_P(GLPixels, ViewportLimitsDrawingAndClearing) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetViewport(0, 0, 50, 100);
    EXPECT_FLOAT_EQ(m_device->GetAspect(), 2.0f);
    m_device->SetClearColor(0, 0, 1, 0);
    m_device->Clear(0);
    ExpectColor(4, 4, {0, 0, 255});
    ExpectColor(kSize - 4, 4, {0, 0, 0});
    Quad(0xFFFF0000);  // the whole viewport: the left half of the screen
    ExpectColor(kSize / 2 - 2, 4, {255, 0, 0});
    ExpectColor(kSize / 2 + 2, 4, {0, 0, 0});
    m_device->SetViewport(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(m_device->GetAspect(), 1.0f);
}

TEST_P(GLPixels, PointVisibilityAgainstTheDepthBuffer) {
    m_device->EnableZBuffer(true);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetOrtho(1, 1, 0, 10);
    // The quad covers the upper half only, so a mirrored read-back would swap the answers below.
    float inFront[3] = {0.1f, 0.25f, 2.0f}, behind[3] = {0.1f, 0.25f, 8.0f}, belowClear[3] = {0.1f, -0.25f, 8.0f};
    float outside[3] = {2.0f, 0.0f, 1.0f};
    Quad(0xFF0000FF, -0.5f, 0.0f, 0.5f, 0.5f, 5.0f);
    EXPECT_TRUE(m_device->IsPointVisible(inFront));
    EXPECT_FALSE(m_device->IsPointVisible(behind));
    EXPECT_TRUE(m_device->IsPointVisible(belowClear));
    EXPECT_FALSE(m_device->IsPointVisible(outside));
    EXPECT_FALSE(m_device->IsFogOn());
}

TEST_P(GLPixels, BatchedPointVisibilityAnswersAsTheSingleTest) {
    m_device->EnableZBuffer(true);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->SetOrtho(1, 1, 0, 10);
    // An occluder at depth 5 over the left half; points in front of it, behind it, beside it and off screen.
    Quad(0xFF0000FF, -0.5f, -0.5f, 0.0f, 0.5f, 5.0f);
    const float points[][3] = {{-0.3f, 0.2f, 2.0f}, {-0.3f, 0.2f, 8.0f}, {-0.1f, -0.4f, 4.9f}, {-0.1f, -0.4f, 5.1f},
                               {0.3f, 0.1f, 8.0f},  {0.2f, -0.3f, 9.5f}, {2.0f, 0.0f, 1.0f},   {0.1f, 0.1f, 12.0f},
                               {-0.45f, 0.45f, 1.0f}};
    const int count = static_cast<int>(std::size(points));
    std::vector<uint8_t> flags(count, 7);
    m_device->ArePointsVisible(&points[0][0], flags.data(), count);
    const uint8_t expected[] = {1, 0, 1, 0, 1, 1, 0, 0, 1};
    // The batch leaves the picture as it was: nothing shows where the visible points landed.
    ExpectColor(6, 9, {0, 0, 255});
    ExpectColor(1, 1, {0, 0, 255});
    ExpectColor(25, 12, {0, 0, 0});
    ExpectColor(22, 25, {0, 0, 0});
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flags[i], expected[i]);
        // Asked one by one (each single test leaves its white dot: ask after the batch).
        EXPECT_EQ(m_device->IsPointVisible(points[i]), flags[i] == 1);
    }
    // Nothing on screen: every flag cleared, no read needed.
    const float away[2][3] = {{3, 3, 1}, {-3, 0, 1}};
    uint8_t awayFlags[2] = {1, 1};
    m_device->ArePointsVisible(&away[0][0], awayFlags, 2);
    EXPECT_EQ(awayFlags[0] + awayFlags[1], 0);
}

// A buffer's draw sets the vertex pointers and leaves the texture stages as they were applied: the
// next draw from caller memory sets its pointers again even from the same address, and a stage
// changed between two buffer draws shows in the second.
TEST_P(GLPixels, DrawsAlternatingBetweenBuffersAndCallerMemory) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    CVertexBuffer* buffer = m_device->CreateVertexBuffer();
    ASSERT_TRUE(buffer->Create(true, 4, 6, false));
    auto* v = static_cast<RenderVertex*>(buffer->LockDiscard());
    // The buffer covers the left half, the caller's quad the right half.
    float xs[4] = {-0.5f, 0.0f, -0.5f, 0.0f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) v[i] = RenderVertex{xs[i], ys[i], 0, 0, 0, -1, 0xFF00FF00, 0, 0, 1, 1};
    buffer->Unlock();
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::copy(quad, quad + 6, buffer->LockIndices());
    buffer->UnlockIndices();
    RenderVertex right[4];
    auto drawRight = [&](uint32_t diffuse) {
        float rx[4] = {0.0f, 0.5f, 0.0f, 0.5f};
        for (int i = 0; i < 4; ++i) right[i] = RenderVertex{rx[i], ys[i], 0, 0, 0, -1, diffuse, 0, 0, 0, 0};
        return m_device->Draw(kTriangleStrip, right, 4);
    };
    const int left = 4, rightX = kSize - 5, middle = kSize / 2;
    ASSERT_EQ(drawRight(0xFFFF0000), 0);
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    m_device->Clear(0);
    ASSERT_EQ(drawRight(0xFF0000FF), 0);
    ExpectColor(rightX, middle, {0, 0, 255});
    ExpectColor(left, middle, {0, 0, 0});
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(left, middle, {0, 255, 0});
    m_device->SetTexture(0, Texture({0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));
    m_device->SetColorArg1(0, kColorArgTexture);
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(left, middle, {255, 0, 0});
    m_device->SetColorArg1(0, kColorArgDiffuse);
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(left, middle, {0, 255, 0});
    m_device->DeleteVertexBuffer(buffer);
}

// Far more draws from caller memory in one frame than the module's stream buffers hold: every draw adds
// once to the pixel its vertices name, through every turn of the buffers (and through the wrap onto
// storage earlier draws read).
TEST_P(GLPixels, StreamedDrawsPastTheStreamBuffersLandWhereTheirVerticesSay) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    m_device->EnableAlphaBlend(true);
    m_device->SetSrcBlend(kBlendOne);
    m_device->SetDestBlend(kBlendOne);
    constexpr int kPixels = kSize * kSize, kPasses = 36;  // about 6 MB of vertices
    std::vector<RenderVertex> vertices(4);
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    for (int pass = 0; pass < kPasses; ++pass)
        for (int i = 0; i < kPixels; ++i) {
            // Each pass visits the pixels in another order, so a draw that read another's vertices would
            // add to a pixel not its own.
            const int pixel = (i * 7 + pass * 13) % kPixels, x = pixel % kSize, y = pixel / kSize;
            const float left = -0.5f + static_cast<float>(x) / kSize, top = 0.5f - static_cast<float>(y) / kSize;
            const float xs[4] = {left, left + 1.0f / kSize, left, left + 1.0f / kSize};
            const float ys[4] = {top, top, top - 1.0f / kSize, top - 1.0f / kSize};
            for (int k = 0; k < 4; ++k) vertices[k] = RenderVertex{xs[k], ys[k], 0, 0, 0, -1, 0xFF010203u, 0, 0, 0, 0};
            // Every fifth through indices, which stream into a buffer of their own.
            if (i % 5 == 0)
                ASSERT_EQ(m_device->DrawIndexed(kTriangleList, vertices, indices), 0);
            else
                ASSERT_EQ(m_device->Draw(kTriangleStrip, vertices.data(), 4), 0);
        }
    int pitch = 0;
    const auto* bytes = static_cast<const uint8_t*>(m_device->LockBackBuffer(&pitch));
    ASSERT_NE(bytes, nullptr);
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint32_t value = 0;
            std::memcpy(&value, bytes + y * pitch + x * 4, 4);
            const Rgb color = Channels(value);
            if (color.r != kPasses || color.g != 2 * kPasses || color.b != 3 * kPasses) {
                if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << color.r << " " << color.g << " " << color.b;
            }
        }
    m_device->UnlockBackBuffer();
    EXPECT_EQ(wrong, 0);
}

TEST_P(GLPixels, VertexBuffersDrawRangesIndicesAndPoints) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    CVertexBuffer* buffer = m_device->CreateVertexBuffer();
    ASSERT_TRUE(buffer->Create(true, 4, 6, false));
    auto* v = static_cast<RenderVertex*>(buffer->LockDiscard());
    float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) v[i] = RenderVertex{xs[i], ys[i], 0, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0};
    buffer->Unlock();
    uint16_t* indices = buffer->LockIndices();
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::copy(quad, quad + 6, indices);
    buffer->UnlockIndices();
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(kSize - 3, kSize - 3, {0, 255, 0});
    m_device->Clear(0);
    ASSERT_EQ(buffer->DrawRange(kTriangleList, 0, 3), 0);  // the top-left half only
    ExpectColor(2, 2, {0, 255, 0});
    ExpectColor(kSize - 3, kSize - 3, {0, 0, 0});
    EXPECT_NE(buffer->DrawRange(kTriangleList, 2, 3), 0);
    m_device->DeleteVertexBuffer(buffer);

    m_device->Clear(0);
    CVertexBuffer* points = m_device->CreateVertexBuffer();
    ASSERT_TRUE(points->Create(true, 1, 0, true));
    auto* p = static_cast<PointVertex*>(points->LockDiscard());
    p[0] = PointVertex{0, 0, 0, 0xFFFFFF00};
    points->Unlock();
    // Sprites scale with distance, in viewport heights: a quarter of the 32-pixel screen with A = 1.
    m_device->EnablePointSprites(true);
    m_device->SetPointScale(1, 0, 0);
    m_device->SetPointSize(0.25f, 0);
    ASSERT_EQ(points->DrawPoints(), 0);
    m_device->EnablePointSprites(false);
    ExpectColor(kSize / 2 - 3, kSize / 2 + 2, {255, 255, 0});
    ExpectColor(2, 2, {0, 0, 0});
    m_device->DeleteVertexBuffer(points);
}

// A screen-filling quad, as a strip or as the two triangles of QuadBuffer's indices.
constexpr float kQuadXs[4] = {-0.5f, 0.5f, -0.5f, 0.5f}, kQuadYs[4] = {0.5f, 0.5f, -0.5f, -0.5f};

void FillQuad(RenderVertex* v, uint32_t diffuse) {
    for (int i = 0; i < 4; ++i) v[i] = RenderVertex{kQuadXs[i], kQuadYs[i], 0, 0, 0, -1, diffuse, 0, 0, 0, 0};
}

// A buffer holding the quad in the colour, its vertices still locked; null when it cannot be made.
CVertexBuffer* QuadBuffer(CRenderDevice& device, uint32_t diffuse) {
    CVertexBuffer* buffer = device.CreateVertexBuffer();
    if (!buffer->Create(false, 4, 6, false)) {
        device.DeleteVertexBuffer(buffer);
        return nullptr;
    }
    FillQuad(static_cast<RenderVertex*>(buffer->LockDiscard()), diffuse);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::copy(quad, quad + 6, buffer->LockIndices());
    buffer->UnlockIndices();
    return buffer;
}

// A buffer's first fill is written straight into GL's storage: a reading lock must get those vertices
// back, what it changes must be drawn, and a draw while a lock is open draws what was written so far.
TEST_P(GLPixels, VertexBuffersReadBackTheirFirstFillAndDrawWhileLocked) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    CVertexBuffer* buffer = QuadBuffer(*m_device, 0xFF00FF00);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->DrawIndexed(), 0);  // still locked
    ExpectColor(kSize / 2, kSize / 2, {0, 255, 0});
    buffer->Unlock();

    auto* back = static_cast<RenderVertex*>(buffer->Lock());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i].x, kQuadXs[i]);
        EXPECT_EQ(back[i].y, kQuadYs[i]);
        EXPECT_EQ(back[i].diffuse, 0xFF00FF00u);
        back[i].diffuse = 0xFFFF0000;
    }
    buffer->Unlock();
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(kSize / 2, kSize / 2, {255, 0, 0});

    // Later fills go through the module's copy, which a reading lock sees as well.
    FillQuad(static_cast<RenderVertex*>(buffer->LockDiscard()), 0xFF0000FF);
    buffer->Unlock();
    EXPECT_EQ(static_cast<RenderVertex*>(buffer->Lock())[3].diffuse, 0xFF0000FFu);
    buffer->Unlock();
    ASSERT_EQ(buffer->DrawIndexed(), 0);
    ExpectColor(kSize / 2, kSize / 2, {0, 0, 255});
    m_device->DeleteVertexBuffer(buffer);
}

TEST_P(GLPixels, PointSpriteTexturesKeepTheirWayUp) {
    CTexture* texture = Texture({0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}, false);
    m_device->SetTexture(0, texture);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgTexture);
    m_device->SetFiltering(0, false);
    CVertexBuffer* points = m_device->CreateVertexBuffer();
    ASSERT_TRUE(points->Create(true, 1, 0, true));
    static_cast<PointVertex*>(points->LockDiscard())[0] = PointVertex{0, 0, 0, 0xFFFFFFFF};
    points->Unlock();
    m_device->EnablePointSprites(true);
    m_device->SetPointScale(1, 0, 0);
    m_device->SetPointSize(0.5f, 0);  // 16 pixels
    ASSERT_EQ(points->DrawPoints(), 0);
    m_device->EnablePointSprites(false);
    ExpectColor(kSize / 2, kSize / 2 - 5, {255, 0, 0});
    ExpectColor(kSize / 2, kSize / 2 + 5, {0, 0, 255});
    m_device->DeleteVertexBuffer(points);
}

TEST_P(GLPixels, EnvironmentMapTakesCoordinatesFromTheReflection) {
    CTexture* texture = Texture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, false);
    m_device->SetTexture(0, texture);
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgTexture);
    m_device->SetFiltering(0, false);
    float eye[4] = {0, 0, -5, 0}, target[4] = {0, 0, 0, 0};
    m_device->SetCameraPosition(eye);
    m_device->SetCameraTarget(target);
    m_device->SetFov(0.5f);
    m_device->SetNearPlane(1);
    m_device->SetFarPlane(100);
    m_device->ApplyCamera();
    Matrix16 identity = Identity();
    m_device->SetWorldMatrix(identity.data());
    // Every vertex names the white texel; the reflection straight back at the eye names the first one.
    RenderVertex v[4] = {};
    float xs[4] = {-1, 1, -1, 1}, ys[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) v[i] = RenderVertex{xs[i], ys[i], 0, 0, 0, -1, 0xFFFFFFFF, 0.9f, 0.9f, 0, 0};
    m_device->Draw(kTriangleStrip, v, 4);
    ExpectColor(kSize / 2, kSize / 2, {255, 255, 255});
    m_device->EnableEnvironmentMap(0, true);
    m_device->Draw(kTriangleStrip, v, 4);
    m_device->EnableEnvironmentMap(0, false);
    ExpectColor(kSize / 2, kSize / 2, {255, 0, 0});
}

TEST_P(GLPixels, CubeRenderTargetFaces) {
    ASSERT_TRUE(m_device->HasCubeMaps());
    CTexture* cube = m_device->CreateTexture();
    m_textures.push_back(cube);
    ASSERT_TRUE(cube->CreateRenderTarget(16, "mirror", 1));
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    for (int face = 0; face < 6; ++face) {
        cube->SetCubeFace(face);
        Quad(0xFF000000u | static_cast<uint32_t>(face * 40 + 20));
    }
    m_device->SetRenderTarget(nullptr);
    // Each face holds the blue its own draw gave it (20, 60, ... 220), read through a framebuffer of the
    // test's own: drawing every face into one, or missing one, leaves another's blue or none.
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, reader);
    for (int face = 0; face < 6; ++face) {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                               static_cast<CGLTexture*>(cube)->GetId(), 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8, 8}, std::pair{15, 15}}) {
            uint8_t texel[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            EXPECT_EQ(texel[0], 0) << "face " << face;
            EXPECT_EQ(texel[1], 0) << "face " << face;
            EXPECT_EQ(texel[2], face * 40 + 20) << "face " << face << " at " << x << "," << y;
        }
    }
    glDeleteFramebuffers(1, &reader);
    // The back buffer is untouched by the faces.
    ExpectColor(4, 4, {0, 0, 0});
}

// Each vertex-buffer draw reaches the screen once: an opaque one passes every pixel of a screen-filling quad
// exactly once (counted by the driver), an additive one adds its colour once.
TEST_P(GLPixels, VertexBufferDrawsReachTheScreenOnce) {
    m_device->SetColorOp(0, kColorOpSelectArg1);
    m_device->SetColorArg1(0, kColorArgDiffuse);
    CVertexBuffer* buffer = QuadBuffer(*m_device, 0xFF303030);
    ASSERT_NE(buffer, nullptr);
    buffer->Unlock();
    GLuint query = 0;
    glGenQueries(1, &query);
    struct Case {
        const char* what;
        bool indexed, additive;
        Rgb expected;  // over a background of (16, 32, 64)
    } cases[] = {
        {"indexed, opaque", true, false, {48, 48, 48}},
        {"indexed, additive", true, true, {64, 80, 112}},  // (16, 32, 64) + (48, 48, 48); twice: (112, 128, 160)
        {"range, opaque", false, false, {48, 48, 48}},
        {"range, additive", false, true, {64, 80, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_device->SetClearColor(16 / 255.0f, 32 / 255.0f, 64 / 255.0f, 0);
        m_device->Clear(0);
        m_device->EnableAlphaBlend(c.additive);
        m_device->SetSrcBlend(kBlendOne);
        m_device->SetDestBlend(kBlendOne);
        // OpenGL ES cannot count samples, only say whether any passed; there the additive cases alone show
        // that the draw reached the screen once.
        const GLenum counting = IsEs() ? GL_ANY_SAMPLES_PASSED : GL_SAMPLES_PASSED;
        glBeginQuery(counting, query);
        ASSERT_EQ(c.indexed ? buffer->DrawIndexed() : buffer->DrawRange(kTriangleStrip, 0, 4), 0);
        glEndQuery(counting);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        EXPECT_EQ(samples, IsEs() ? 1u : static_cast<GLuint>(kSize * kSize));
        ExpectColor(kSize / 2, kSize / 2, c.expected, 1);
        ExpectColor(0, kSize - 1, c.expected, 1);
    }
    m_device->EnableAlphaBlend(false);
    glDeleteQueries(1, &query);
    m_device->DeleteVertexBuffer(buffer);
}

}  // namespace

KYREL_ON_BOTH_MODULES(GLPixels);
KYREL_ON_BOTH_MODULES(GLPixels16);
