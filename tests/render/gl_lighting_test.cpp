// Lights and fog of the OpenGL module against values worked by hand: range, attenuation, spot cones,
// specular and ambient per vertex, fog by depth and by distance to the eye.
#include <gtest/gtest.h>

#include <cmath>

#include "gl_pixel_fixture.h"

namespace {

using namespace gl_pixels;

constexpr float kPi = 3.14159265f;

class GLLighting : public GLPixels {
protected:
    void SetUp() override {
        GLPixels::SetUp();
        if (IsSkipped()) return;
        m_device->SetColorOp(0, kColorOpSelectArg1);
        m_device->SetColorArg1(0, kColorArgDiffuse);
        // Eye at the origin looking along +z; the screen spans -0.5..0.5 in x and y.
        m_device->SetOrtho(1, 1, 0, 10);
        m_device->SetShadeMode(kShadeFlat);
    }

    void Material(float red, float green, float blue, float specular[3] = nullptr, float power = 0) {
        MaterialColors material{};
        material.diffuse[0] = 1, material.diffuse[1] = red, material.diffuse[2] = green, material.diffuse[3] = blue;
        material.ambient[0] = 1, material.ambient[2] = 1;  // green ambient, seen only with a global ambient
        if (specular) {
            material.specular[1] = specular[0], material.specular[2] = specular[1], material.specular[3] = specular[2];
            material.specularLevel = 1;
            material.specularPower = power;
        }
        m_device->SetMaterial(&material);
    }

    void Light(const RenderLight& light) {
        m_device->SetLight(0, &light);
        m_device->EnableLight(0, true);
        m_device->EnableLighting(true);
    }

    // The pixel showing the colour of grid corner (column, row) of an 8 x 8 grid on the 32-pixel screen.
    void ExpectCorner(int column, int row, Rgb expected, int tolerance = 2) {
        ExpectColor(4 * column + 1, 4 * row + 1, expected, tolerance);
    }
};

TEST_P(GLLighting, PointLightAttenuatesWithDistanceAndStopsAtItsRange) {
    // Light over the top-left corner one unit in front of the plane z = 1; attenuation 1 / d and the
    // cosine 1 / d give 1 / d^2. Corners along the top row at 0.125 k from it: d^2 = 1 + (0.125 k)^2.
    Material(1, 1, 1);
    RenderLight light;
    light.position[0] = -0.5f, light.position[1] = 0.5f, light.position[2] = 0;
    light.attenuation[0] = 0, light.attenuation[1] = 1, light.attenuation[2] = 0;
    light.range = 1.2f;
    Light(light);
    Grid(8, 0.5f, 1, 0xFF000000);
    ExpectCorner(0, 0, {255, 255, 255});
    ExpectCorner(4, 0, {204, 204, 204});  // d^2 = 1.25
    ExpectCorner(5, 0, {183, 183, 183});  // d^2 = 1.390625, d = 1.179 inside the range
    ExpectCorner(6, 0, {0, 0, 0});        // d = 1.25, past the range of 1.2
    // Without the range the same corner takes 1 / 1.5625.
    light.range = 100;
    Light(light);
    m_device->Clear(0);
    Grid(8, 0.5f, 1, 0xFF000000);
    ExpectCorner(6, 0, {163, 163, 163});
    // Quadratic attenuation 1 / (0.5 + 0.5 d^2) at d^2 = 1.25, times the cosine 1 / d.
    light.attenuation[1] = 0, light.attenuation[0] = 0.5f, light.attenuation[2] = 0.5f;
    Light(light);
    m_device->Clear(0);
    Grid(8, 0.5f, 1, 0xFF000000);
    const int expected = static_cast<int>(std::lround(255 / (0.5 + 0.5 * 1.25) / std::sqrt(1.25)));  // 203
    ExpectCorner(4, 0, {expected, expected, expected});
}

TEST_P(GLLighting, SpotLightInnerAndOuterConesWithFalloff) {
    // At the eye, pointing at the plane z = 1: a corner at offset r sees rho = cos = 1 / sqrt(1 + r^2).
    // Inner cone 2 atan 0.25, outer cone 2 atan 0.5: full inside r = 0.25, none past r = 0.5, and between
    // them (rho - cos(outer/2)) / (cos(inner/2) - cos(outer/2)) with falloff 1.
    Material(1, 1, 1);
    RenderLight light;
    light.spot = true;
    light.target[0] = 0, light.target[1] = 0, light.target[2] = 1;
    light.innerCone = 2 * std::atan(0.25f);
    light.outerCone = 2 * std::atan(0.5f);
    Light(light);
    Grid(8, 0.5f, 1, 0xFF000000);
    struct Case {
        int column;
        int value;
    } cases[] = {
        {4, 255},  // on the axis
        {5, 253},  // r = 0.125: inside the inner cone, cosine 0.9923
        {6, 247},  // r = 0.25: on the inner cone, cosine 0.9701
        {7, 132},  // r = 0.375: rho 0.93633, (0.93633 - 0.89443) / (0.97014 - 0.89443) = 0.5534 of 0.93633
        {1, 132},  // the same on the other side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ExpectCorner(c.column, 4, {c.value, c.value, c.value});
    }
    ExpectCorner(0, 4, {0, 0, 0});  // r = 0.5: on the outer cone
    ExpectCorner(0, 0, {0, 0, 0});  // r = 0.707: outside
}

TEST_P(GLLighting, SpecularWithMaterialPowerAmbientAndDiffuse) {
    // A white light at the eye: for a corner at (x, 0, 1) the light, eye and half vectors coincide, so
    // N.L = N.H = 1 / sqrt(1 + x^2). Diffuse blue, specular red with power 4, ambient green x 0.5.
    float specular[3] = {1, 0, 0};
    Material(0, 0, 1, specular, 4);
    m_device->SetAmbient(0, 0.5f, 0.5f, 0.5f);
    Light(RenderLight{});
    Grid(8, 0.5f, 1, 0xFF000000);
    ExpectCorner(4, 4, {255, 127, 255});
    // x = -0.5: cosine 0.8944, its fourth power 0.64.
    ExpectCorner(0, 4, {163, 127, 228});
    m_device->SetAmbient(0, 0, 0, 0);
}

TEST_P(GLLighting, RangeFogAndDepthFogAtTheScreenEdge) {
    // The screen spans -2..2 and the plane stands at depth 1. At the middle both ways of fogging see 1;
    // near the left edge the distance to the eye is about 2.19 while the depth stays 1.
    m_device->SetShadeMode(kShadeGouraud);
    m_device->SetOrtho(4, 4, 0, 10);
    m_device->EnableFog(true);
    m_device->SetFogColor(0, 0, 1);
    struct Case {
        FogMode mode;
        float start, end, density;
        bool tableFog;
        double middle, edge;  // the share of the red vertex colour left
    } cases[] = {
        // Pixel (0, 16) lies at (-1.9375, -0.0625); its distance, interpolated from the cell's corners, is
        // 0.75 x 2.2361 + 0.125 x 1.8028 + 0.125 x 2.2913 = 2.1888.
        {kFogLinear, 0, 4, 0, true, 0.75, (4 - 2.1888) / 4},
        {kFogLinear, 0, 4, 0, false, 0.75, 0.75},
        {kFogExp, 0, 0, 0.5f, true, std::exp(-0.5), std::exp(-0.5 * 2.1888)},
        {kFogExp, 0, 0, 0.5f, false, std::exp(-0.5), std::exp(-0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.tableFog ? " by distance" : " by depth"));
        m_device->UseTableFog(c.tableFog);
        m_device->SetFog(c.mode, c.start, c.end, c.density);
        m_device->Clear(0);
        Grid(8, 2, 1, 0xFFFF0000);
        int middle = static_cast<int>(std::lround(255 * c.middle)), edge = static_cast<int>(std::lround(255 * c.edge));
        ExpectColor(kSize / 2, kSize / 2, {middle, 0, 255 - middle}, 3);
        ExpectColor(0, 16, {edge, 0, 255 - edge}, 3);
    }
    m_device->UseTableFog(true);
}

TEST_P(GLLighting, LitAndFoggedTogetherWithATexturedStage) {
    // The lit colour goes through the texture stage and the fog after it: white light at the eye on the
    // middle of the plane z = 2 (cosine 1), texture (128, 255, 255) x material (1, 0.5, 1), linear fog 0..8.
    CTexture* texture = Texture({0xFF80FFFF, 0xFF80FFFF, 0xFF80FFFF, 0xFF80FFFF}, false);
    m_device->SetTexture(0, texture);
    m_device->SetColorOp(0, kColorOpModulate);
    m_device->SetColorArg1(0, kColorArgTexture);
    m_device->SetColorArg2(0, kColorArgDiffuse);
    Material(1, 0.5f, 1);
    Light(RenderLight{});
    m_device->EnableFog(true);
    m_device->SetFogColor(0, 0, 0);
    m_device->SetFog(kFogLinear, 0, 8, 0);
    Grid(8, 0.5f, 2, 0xFF000000);
    ExpectCorner(4, 4, {96, 96, 191}, 3);  // (128, 128, 255) x 0.75
    m_device->EnableFog(false);
}

}  // namespace

KYREL_ON_BOTH_MODULES(GLLighting);
