// The module on a real window (run under xvfb-run): the back buffer is shown scaled with its aspect kept.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "platform/d3d8_device.h"

namespace {

TEST(GLWindow, PresentShowsTheBackBufferLetterboxed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "no X11 video driver";
    SDL_Window* window = SDL_CreateWindow("kyrel test", 0, 0, 200, 100, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto device = std::make_unique<CD3D8Device>();
        device->SelectDriver(device->GetDriver(0));
        device->SelectDevice(&device->GetDriver(0)->devices[0]);
        ASSERT_TRUE(device->Open(window, false, 64, 64, 32));
        device->SetClearTarget(true);
        device->SetClearColor(1, 0, 0, 0);
        device->BeginScene();
        device->Clear(0);
        device->EndScene();
        ASSERT_TRUE(device->Present());
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        ASSERT_EQ(width, 200);
        // Xvfb's front buffer cannot be read back; Mesa's software swap leaves the shown picture in the back one.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        uint8_t centre[4] = {}, side[4] = {};
        glReadPixels(100, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        glReadPixels(10, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, side);
        EXPECT_EQ(centre[0], 255);
        EXPECT_EQ(centre[1], 0);
        EXPECT_EQ(side[0], 0);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
