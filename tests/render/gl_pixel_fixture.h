// The pixel fixture of the picture tests, run on both OpenGL modules (desktop OpenGL and OpenGL ES 3.0):
// a small headless back buffer, quads, textures, read-back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d8_device.h"
#include "platform/gles_device.h"
#include "render/texture.h"

namespace gl_pixels {

constexpr int kSize = 32;

struct Rgb {
    int r, g, b;
};

class GLPixels : public ::testing::TestWithParam<GLApi> {
protected:
    bool IsEs() const { return GetParam() == GLApi::kOpenGLES3; }
    void OpenDevice(int bits) {
        try {
            if (IsEs())
                m_device = std::make_unique<CGLESDevice>();
            else
                m_device = std::make_unique<CD3D8Device>();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no " << (IsEs() ? "OpenGL ES 3.0" : "OpenGL") << " here: " << error.what();
        }
        m_device->SelectDriver(m_device->GetDriver(0));
        m_device->SelectDevice(&m_device->GetDriver(0)->devices[0]);
        ASSERT_TRUE(m_device->Open(nullptr, false, kSize, kSize, bits));
        m_device->SetClearTarget(true);
        m_device->SetClearColor(0, 0, 0, 0);
        m_device->SetOrtho(1, 1, 1, -1);
        m_device->EnableZBuffer(false);
        m_device->BeginScene();
        m_device->Clear(0);
    }
    void SetUp() override { OpenDevice(32); }
    void TearDown() override {
        for (CTexture* texture : m_textures) m_device->ReleaseTexture(texture);
        m_device.reset();
    }

    // Screen-filling quad (or a part of it: x0..x1, y0..y1 in -0.5..0.5, y up) as a strip.
    void Quad(uint32_t diffuse, float x0 = -0.5f, float y0 = -0.5f, float x1 = 0.5f, float y1 = 0.5f, float z = 0.0f) {
        RenderVertex v[4] = {};
        float xs[4] = {x0, x1, x0, x1}, ys[4] = {y1, y1, y0, y0}, us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            v[i].x = xs[i];
            v[i].y = ys[i];
            v[i].z = z;
            v[i].nz = -1;
            v[i].diffuse = diffuse;
            v[i].u0 = v[i].u1 = us[i];
            v[i].v0 = v[i].v1 = vs[i];
        }
        ASSERT_EQ(m_device->Draw(kTriangleStrip, v, 4), 0);
    }

    // A plane at depth z over -half..half in x and y (y up), cut into cells x cells, facing the eye. The
    // first vertex of each cell's upper-left triangle is its top-left corner: flat shaded, that triangle
    // shows the colour lit at that corner.
    void Grid(int cells, float half, float z, uint32_t diffuse) {
        std::vector<RenderVertex> v;
        auto corner = [&](int column, int row) {
            RenderVertex vertex{};
            vertex.x = -half + 2 * half * static_cast<float>(column) / static_cast<float>(cells);
            vertex.y = half - 2 * half * static_cast<float>(row) / static_cast<float>(cells);
            vertex.z = z;
            vertex.nz = -1;
            vertex.diffuse = diffuse;
            v.push_back(vertex);
        };
        for (int row = 0; row < cells; ++row)
            for (int column = 0; column < cells; ++column) {
                corner(column, row), corner(column + 1, row), corner(column, row + 1);
                corner(column + 1, row + 1), corner(column, row + 1), corner(column + 1, row);
            }
        ASSERT_EQ(m_device->Draw(kTriangleList, v.data(), static_cast<int>(v.size())), 0);
    }

    // Texture of 2x2 texels given top-left, top-right, bottom-left, bottom-right as 0xAARRGGBB.
    CTexture* Texture(std::initializer_list<uint32_t> texels, bool alpha = true) {
        std::vector<uint8_t> pixels;
        for (uint32_t t : texels) {
            pixels.push_back(static_cast<uint8_t>(t));
            pixels.push_back(static_cast<uint8_t>(t >> 8));
            pixels.push_back(static_cast<uint8_t>(t >> 16));
            if (alpha) pixels.push_back(static_cast<uint8_t>(t >> 24));
        }
        CTexture* texture = m_device->CreateTexture();
        m_textures.push_back(texture);
        texture->Upload(pixels.data(), 2, 2, alpha, true);
        return texture;
    }

    uint32_t Pixel(int x, int y) {
        int pitch = 0;
        auto* bytes = static_cast<uint8_t*>(m_device->LockBackBuffer(&pitch));
        uint32_t value = 0;
        if (m_device->GetBits() == 32)
            std::memcpy(&value, bytes + y * pitch + x * 4, 4);
        else
            std::memcpy(&value, bytes + y * pitch + x * 2, 2);
        m_device->UnlockBackBuffer();
        return value;
    }

    static Rgb Channels(uint32_t pixel) {
        return Rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
    }

    void ExpectColor(int x, int y, Rgb expected, int tolerance = 3) {
        Rgb actual = Channels(Pixel(x, y));
        EXPECT_NEAR(actual.r, expected.r, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << "blue at " << x << "," << y;
    }

    std::unique_ptr<CGLDevice> m_device;
    std::vector<CTexture*> m_textures;
};

inline std::string ModuleName(const ::testing::TestParamInfo<GLApi>& info) {
    return info.param == GLApi::kOpenGLES3 ? "gles" : "gl";
}

}  // namespace gl_pixels

// Every picture test runs on both modules.
#define KYREL_ON_BOTH_MODULES(Fixture)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Modules, Fixture, ::testing::Values(GLApi::kOpenGL, GLApi::kOpenGLES3), \
                             gl_pixels::ModuleName)
