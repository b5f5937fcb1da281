// The player: start-up from the configuration, the render device, the sound, the timeline and the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_statistics.h"
#include "app/play_progress.h"
#ifndef __EMSCRIPTEN__
#include "app/avi_writer.h"
#include "app/show_watcher.h"
#endif
#include "app/window_app.h"
#include "render/module_list.h"

class CBitmapFont;
class CLogWindow;
class CRenderDevice;
class CSoundSystem;
class CTimeline;

// The clock's speed factor for a function key when the show allows time stretching; false for other keys.
bool SpeedFactorForKey(unsigned key, float& factor);

class CDemoApp : public CWindowApp {
public:
    CDemoApp(void* instance, const char* commandLine, int showCommand);
    ~CDemoApp() override;

    // Plays until quit; afterwards the summary and the screenshot (ThrowError when it cannot be written).
    int Run() override;
    bool Init() override;
    void Shutdown() override;
    void RenderFrame() override;
    bool OnKeyDown(uintptr_t wParam, intptr_t lParam) override;

#ifndef __EMSCRIPTEN__
    CLogWindow* GetLogWindow() const { return m_logWindow.get(); }
#endif
    CRenderDevice* GetDevice() const { return m_device.get(); }
    CTimeline* GetTimeline() const { return m_timeline.get(); }
    long GetFramesDrawn() const { return m_framesDrawn; }

    // Starts part N again (or goes on from where the show is, `restartPart` false) and plays `seconds` of it in
    // fixed steps of the frame rate without showing them; the next frame drawn is the one of playing there.
    void SeekTo(int partNumber, float seconds, bool restartPart);
    // Plays frames in the clock's steps without showing them, the last `drawnAtEnd` drawn (the others are not);
    // false when the show ended meanwhile.
    bool PlayUnseenFrames(long frames, long drawnAtEnd);
    // Space, '.', Left, Right, Home, Page Up, Page Down, T; false for other keys.
    bool HandleSeekKey(unsigned key);
    bool IsPaused() const { return m_paused; }
    bool IsTimelineOverlayShown() const { return m_showTimelineOverlay; }
    // --watch: parses the script again and starts the new show at the part and time playing now; the names
    // of changed files say whether pictures must be read again. A script that does not parse or a file that
    // does not load leaves the show playing, with the message drawn over the picture until a reload
    // succeeds; false then.
    bool ReloadShow(const std::vector<std::string>& changedNames = {});
    const std::string& GetReloadMessage() const { return m_reloadMessage; }

private:
    // While paused, or while nothing of the show loads, the picture is shown again this often.
    static constexpr unsigned int kPausedWaitMicroseconds = 10000;

    void SetUpDeviceAndLoadShow();
    // After the classic dialog: when the user chose a driver of another module, that module's device
    // replaces the first one, with the same kind of device and the same video mode selected.
    void SwitchToChosenModule(int ownDrivers, const std::vector<int>& otherModules);
    void TellDeviceWindowPlace();
    void LoadShow();
    void StartShowAgain();
    void CaptureScreenshot();
    void ShowEnded();
    void StepClockAfterFrame();
    // One frame neither shown nor recorded; `draw` false also drops its drawing.
    bool PlayUnseenFrame(bool draw);
    void SetPaused(bool paused);
    void SetPlaybackSpeed(float factor);
    void FreezeClock();
    void StepWhilePaused();
    void WatchShowFiles();
    float NextFrameTime() const;
    // The rate the clock steps at: the recording's, else --fps's (25 without it).
    float ClockFrameRate() const;
    void DrawReloadMessage();
    // False when a screenshot was asked for and taken but could not be written.
    bool WriteScreenshot();
    bool IsGLESModule() const;
    // The show's OpenGL ES program list, made while the show loads; once a run.
    void CompileShowProgramList();
    // --record-programs: false when the list could not be written; once a run.
    bool WriteProgramList();

    // Option flags from the configuration and the switches.
    bool m_videoOut = false;
    bool m_classicDialog = false;
    std::string m_renderer = "gl";  // the render module: "gl" or "gles"
    bool m_programListRead = false;
    bool m_programListWritten = false;
    bool m_noVSync = false;
    bool m_textureCompression = false;
    bool m_noSound = false;
    bool m_noVideoModeFilter = false;
    bool m_fpsTimeGraph = false;
    bool m_logWindowEnabled = false;
    bool m_hideOtherPlayer = false;
    int m_startupKind = 0;
    bool m_showFrameRate = false;

    CModuleList m_modules;
    std::unique_ptr<CSoundSystem> m_sound;
    std::unique_ptr<CRenderDevice> m_device;
#ifndef __EMSCRIPTEN__
    std::unique_ptr<CLogWindow> m_logWindow;
#endif
    std::unique_ptr<CTimeline> m_timeline;
    CBitmapFont* m_font = nullptr;
#ifndef __EMSCRIPTEN__
    CVideoRecording m_recording;  // recording to a file: not in the web build
#endif
    CFrameStatistics m_frameStatistics;
    unsigned int m_recordedFrames = 0;
    long m_framesDrawn = 0;
    bool m_fixedStep = false;
    float m_frameRate = 25.0f;  // of the recording, or of --fps
    CPlayProgress m_progress;
    int m_loops = 1;
    bool m_seeking = false;
    bool m_paused = false;
    bool m_stepOnce = false;    // '.' while paused: the next frame is one step on
    bool m_drawSought = false;  // a seek while paused: the next frame is the one sought
    bool m_showTimelineOverlay = false;
    float m_pausedAt = 0.0f;  // the show time a paused real-time clock holds
    float m_speedBeforePause = 1.0f;
#ifndef __EMSCRIPTEN__
    CShowWatcher m_watcher;  // --watch: not in the web build
#endif
    size_t m_watchedNames = 0;  // of the file system's opened-file list, when last handed to the watcher
    std::string m_reloadMessage;

    // --screenshot: the last frame drawn, as 24-bit rows bottom row first.
    std::vector<uint8_t> m_screenshot;
    std::vector<int16_t> m_soundScratch;  // one frame of sound mixed in fixed steps without recording
    int m_screenshotWidth = 0;
    int m_screenshotHeight = 0;
};
