// The player: start-up from the configuration, the render device, the sound, the timeline and the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/window_app.h"

class CLogWindow;

// The clock's speed factor for a function key when the show allows time stretching; false for other keys.
bool SpeedFactorForKey(unsigned key, float& factor);

class CDemoApp : public CWindowApp {
public:
    CDemoApp(void* instance, const char* commandLine, int showCommand);
    ~CDemoApp() override;

    bool Init() override;
    void Shutdown() override;
    void RenderFrame() override;
    bool OnKeyDown(uintptr_t wParam, intptr_t lParam) override;

    CLogWindow* GetLogWindow() const { return m_logWindow.get(); }
    long GetFramesDrawn() const { return m_framesDrawn; }

private:
    bool TimeStretchAllowed() const;
    void TellDeviceWindowPlace();

    // Option flags from the configuration and the switches.
    bool m_videoOut = false;
    bool m_classicDialog = false;
    bool m_noVSync = false;
    bool m_textureCompression = false;
    bool m_noSound = false;
    bool m_noVideoModeFilter = false;
    bool m_fpsTimeGraph = false;
    bool m_logWindowEnabled = false;
    bool m_hideOtherPlayer = false;
    int m_startupKind = 0;
    bool m_showFrameRate = false;

    std::unique_ptr<CLogWindow> m_logWindow;
    int m_recordedFrames = 0;
    long m_framesDrawn = 0;
    bool m_fixedStep = false;
};
