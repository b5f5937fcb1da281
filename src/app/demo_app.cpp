// The player: start-up from the configuration, the render device, the sound, the timeline and the frame.
#include "app/demo_app.h"

#include <unistd.h>

#include <climits>

#include "app/clock.h"
#include "app/command_line.h"
#include "app/cpu.h"
#include "app/error.h"
#include "app/log.h"
#include "app/log_window.h"
#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
struct SpeedKey {
    unsigned key;
    float factor;
};

constexpr SpeedKey kSpeedKeys[] = {
    {kVkF1 + 0, 1.0f},  {kVkF1 + 1, 2.0f},  {kVkF1 + 2, 3.0f}, {kVkF1 + 3, 4.0f},
    {kVkF1 + 4, 10.0f}, {kVkF1 + 5, 0.5f},  {kVkF1 + 6, 0.25f}, {kVkF1 + 7, 0.1f},
    {kVkF1 + 8, 0.05f}, {kVkF1 + 11, 10.0f},
};

void LogWindowSink(void* window, const char* text) { static_cast<CLogWindow*>(window)->AddText(text); }
}  // namespace

bool SpeedFactorForKey(unsigned key, float& factor) {
    for (const SpeedKey& entry : kSpeedKeys) {
        if (entry.key == key) {
            factor = entry.factor;
            return true;
        }
    }
    return false;
}

CDemoApp::CDemoApp(void* instance, const char* commandLine, int showCommand)
    : CWindowApp(instance, commandLine, showCommand) {
    m_logWindow = std::make_unique<CLogWindow>();

    m_videoOut = CommandLineHasSwitch(m_commandLine, "VideoOut") || !GetCommandLineOptions().videoOut.empty();
    if (m_debugEnabled) {
        if (CommandLineHasSwitch(m_commandLine, "LogFile")) LogOpenFile("Logging.txt");
        if (CommandLineHasSwitch(m_commandLine, "LogWindow")) {
            m_logWindowEnabled = true;
            m_logWindow->Create("Log Window");
        }
    }
    if (m_logWindow->Exists()) SetLogSink(LogWindowSink, m_logWindow.get());

    const std::string rule(66, '-');
    m_logWindow->AddLine("%s", m_title.c_str());
    m_logWindow->AddLine("%s", "");
    m_logWindow->AddLine("*** THIS SOFTWARE IS BETA ***");
    m_logWindow->AddLine("******* DO NOT SPREAD !!! *********");
    m_logWindow->AddLine("%s", "");
    m_logWindow->AddLine("%s", rule.c_str());
    m_logWindow->AddLine("Detecting 3D modules...");

    char directory[1024] = "";
    if (!getcwd(directory, sizeof(directory))) directory[0] = '\0';
    m_logWindow->AddLine("%s", rule.c_str());
    m_logWindow->AddLine("Search path : [%s]", directory);
    if (m_videoOut) m_logWindow->AddLine("Output to VideoStream.");

    CheckProcessor(false, false, false);
}

CDemoApp::~CDemoApp() {
    Shutdown();
    SetLogSink(nullptr, nullptr);
    m_logWindow.reset();
}

bool CDemoApp::Init() {
    m_logWindow->AddLine("Please wait during devices enumeration...");
    m_logWindow->AddLine("Finished enumerating devices.");

    const CommandLineOptions& options = GetCommandLineOptions();
    if (options.fullScreen) m_windowed = !*options.fullScreen;
    CreateMainWindow();
    if (options.hasMode) {
        m_width = options.modeWidth;
        m_height = options.modeHeight;
    }
    int frame = GetSystemMetric(kSmCxDlgFrame);
    m_window->SetOuterSize(m_width + 2 * frame + 10, m_height + GetSystemMetric(kSmCyCaption) + 2 * frame + 10);

    // Without recording, --fps still runs the clock in fixed steps (exact screenshots and tests).
    m_fixedStep = m_videoOut || options.fps.has_value();
    CClock::SetFixedStep(m_fixedStep, options.fps.value_or(25.0f));
    CClock::SetFrame(0);
    m_recordedFrames = 0;

    m_window->Show(true);
    if (options.frames && *options.frames == 0) PostQuitMessage(0);

    AddMessageHandler(kWmMove, [](CWindowApp& app, uintptr_t, intptr_t) {
        static_cast<CDemoApp&>(app).TellDeviceWindowPlace();
        return false;
    });
    AddMessageHandler(kWmSize, [](CWindowApp& app, uintptr_t, intptr_t) {
        static_cast<CDemoApp&>(app).TellDeviceWindowPlace();
        return false;
    });
    return true;
}

void CDemoApp::TellDeviceWindowPlace() {}

void CDemoApp::Shutdown() {
    if (m_window) m_window->Show(false);
}

void CDemoApp::RenderFrame() {
    if (!m_windowActive && !m_quitRequested) return;
    if (m_fixedStep) {
        // Frame k shows the show time k / rate: the first frame drawn is frame 0.
        ++m_recordedFrames;
        CClock::SetFrame(static_cast<unsigned int>(m_recordedFrames));
    }
    ++m_framesDrawn;
    const CommandLineOptions& options = GetCommandLineOptions();
    if (options.frames && m_framesDrawn == *options.frames) PostQuitMessage(0);
}

bool CDemoApp::TimeStretchAllowed() const { return false; }

bool CDemoApp::OnKeyDown(uintptr_t wParam, intptr_t lParam) {
    float factor = 1.0f;
    if (TimeStretchAllowed() && SpeedFactorForKey(static_cast<unsigned>(wParam), factor)) CClock::SetSpeed(factor);
    return CWindowApp::OnKeyDown(wParam, lParam);
}
