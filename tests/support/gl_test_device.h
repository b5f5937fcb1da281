// The OpenGL module opened headless for picture tests, and its back buffer read pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "platform/d3d8_device.h"

// Opened at width x height, 32 bits, clearing to black; null where this machine has no OpenGL (the
// reason in `why`), so that the caller can skip.
inline std::unique_ptr<CD3D8Device> OpenTestDevice(int width, int height, std::string* why) {
    std::unique_ptr<CD3D8Device> device;
    try {
        device = std::make_unique<CD3D8Device>();
    } catch (const std::exception& error) {
        *why = error.what();
        return nullptr;
    }
    device->SelectDriver(device->GetDriver(0));
    device->SelectDevice(&device->GetDriver(0)->devices[0]);
    if (!device->Open(nullptr, false, width, height, 32)) {
        *why = "the device did not open";
        return nullptr;
    }
    device->SetClearTarget(true);
    device->SetClearColor(0, 0, 0, 0);
    return device;
}

// 0xAARRGGBB.
inline uint32_t BackBufferPixel(CD3D8Device& device, int x, int y) {
    int pitch = 0;
    auto* bytes = static_cast<uint8_t*>(device.LockBackBuffer(&pitch));
    uint32_t value = 0;
    std::memcpy(&value, bytes + y * pitch + x * 4, 4);
    device.UnlockBackBuffer();
    return value;
}

// Every pixel as 0xAARRGGBB, top row first.
inline std::vector<uint32_t> BackBufferPicture(CD3D8Device& device, int width, int height) {
    int pitch = 0;
    auto* bytes = static_cast<uint8_t*>(device.LockBackBuffer(&pitch));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * width], bytes + y * pitch, size_t(width) * 4);
    device.UnlockBackBuffer();
    return pixels;
}

inline int ChannelOf(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The fixture picture tests share: the device opened headless (or the test skipped), the show clock in
// fixed hundredths of a second from 0; derived fixtures release what they drew with before TearDown.
class GLPictureTest : public ::testing::Test {
protected:
    void OpenDevice(int width, int height) {
        std::string why;
        m_device = OpenTestDevice(width, height, &why);
        if (!m_device) GTEST_SKIP() << "no OpenGL here: " << why;
        CClock::SetFixedStep(true, 100.0f);
        CClock::SetFrame(0);
    }
    void TearDown() override {
        m_device.reset();
        CClock::SetFixedStep(false, 0.0f);
    }
    int Red(int x, int y) { return ChannelOf(BackBufferPixel(*m_device, x, y), 16); }

    std::unique_ptr<CD3D8Device> m_device;
};
