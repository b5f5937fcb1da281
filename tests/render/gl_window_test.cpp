// The module on a real window (run under xvfb-run): the back buffer is shown scaled with its aspect kept.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/d3d8_device.h"

namespace {

constexpr const char* kChildMark = "KYREL_GL_WINDOW_XVFB_CHILD";

TEST(GLWindow, PresentShowsTheBackBufferLetterboxed) {
    if (!std::getenv("DISPLAY")) {
        // Without a desktop this test runs itself again inside a virtual one.
        if (std::getenv(kChildMark)) GTEST_FAIL() << "xvfb-run gave no display";
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display and no xvfb-run";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = std::string(kChildMark) + "=1 xvfb-run -a -s '-screen 0 640x480x24' '" + self +
                                    "' --gtest_filter=GLWindow.PresentShowsTheBackBufferLetterboxed";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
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
