// The player: start-up from the configuration, the render device, the sound, the timeline and the frame.
#include "app/demo_app.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "app/command_line.h"
#include "app/screenshot.h"
#include "app/startup_choice.h"
#include "app/timeline_overlay.h"
#ifndef __EMSCRIPTEN__
// What a web page has no use for: the log window, the processor check, recording.
#include "app/cpu.h"
#include "app/log_window.h"
#include "app/video_out_dialog.h"
#endif
#include "app/register_factories.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "base/math/constants.h"
#include "base/threads.h"
#include "engine/layer_factory.h"
#include "engine/modifier_factory.h"
#include "engine/part_audio.h"
#include "engine/sound_system.h"
#include "engine/timeline.h"
#include "platform/audio_openal.h"
#include "platform/events.h"
#include "platform/internal_module.h"
#include "platform/sdl_window.h"
#include "platform/signals.h"
#include "render/bitmap_font.h"
#include "render/device.h"
#include "resources/file.h"

namespace {
// Runs a show from start-up to shutdown. The constructor copies the options and registers the
// render modules; Init picks a module, lets the start-up choice adjust it, creates the window and
// recording, then opens the device and loads the timeline. RenderFrame advances and draws that
// timeline once per call, and the end of the show either quits or loads it afresh. Device,
// timeline and sound are shared by these steps, and Shutdown releases the timeline before the
// sound and the device. In fixed-step runs the clock follows a frame count instead of real time.
struct SpeedKey {
    unsigned key;
    float factor;
};

// F1 restores normal speed, F2 to F5 speed up and F6 to F9 slow down; F12 repeats the factor of
// F5. F10 and F11 have no entry, so they leave the speed alone.
constexpr SpeedKey kSpeedKeys[] = {
    {kVkF1 + 0, 1.0f},  {kVkF1 + 1, 2.0f},  {kVkF1 + 2, 3.0f}, {kVkF1 + 3, 4.0f},
    {kVkF1 + 4, 10.0f}, {kVkF1 + 5, 0.5f},  {kVkF1 + 6, 0.25f}, {kVkF1 + 7, 0.1f},
    {kVkF1 + 8, 0.05f}, {kVkF1 + 11, 10.0f},
};


// A recording without a chosen rate runs at the usual video rate.
constexpr float kDefaultFrameRate = 25.0f;

// The OpenGL ES programs a show draws with, found as its other files are (--record-programs writes one).
constexpr const char* kProgramListName = "gles_programs.txt";

#ifndef __EMSCRIPTEN__
// The log passes back the pointer registered with SetLogSink, so that pointer has to be a live
// CLogWindow.
void LogWindowSink(void* window, const char* text) { static_cast<CLogWindow*>(window)->AddText(text); }

// An unknown codec name falls back to Raw. The value is set again on failure so that it does not
// depend on what the parser left in it.
VideoCodec CodecOf(const std::string& name) {
    VideoCodec codec = VideoCodec::Raw;
    if (!ParseVideoCodec(name, codec)) codec = VideoCodec::Raw;
    return codec;
}
#endif
}  // namespace

// Leaves `factor` untouched when the key is not in the table, so a caller can preset it.
bool SpeedFactorForKey(unsigned key, float& factor) {
    for (const SpeedKey& entry : kSpeedKeys) {
        if (entry.key == key) {
            factor = entry.factor;
            return true;
        }
    }
    return false;
}

// The base class is constructed first, which is why m_configuration can already be read in the
// initialiser of m_frameStatistics.
CDemoApp::CDemoApp(void* instance, const char* commandLine, int showCommand)
    : CWindowApp(instance, commandLine, showCommand),
      m_frameStatistics(m_configuration.debugEnable && m_configuration.timeGraph),
      m_progress(stderr, isatty(STDERR_FILENO) != 0) {
#ifndef __EMSCRIPTEN__
    m_logWindow = std::make_unique<CLogWindow>();
#endif

    AddConfiguredSearchPaths(m_configuration);

    const Configuration& configuration = m_configuration;
    const CommandLineOptions& options = GetCommandLineOptions();
    m_hideOtherPlayer = configuration.winampHide;
    m_startupKind = configuration.startupId;
    // Either the configuration switch or a file name given with the option turns recording on.
    m_videoOut = configuration.videoOut || !options.videoOut.empty();
    m_classicDialog = configuration.classicDialog;
    m_noVSync = configuration.noVSync;
    m_textureCompression = configuration.textureCompression;
    m_noSound = configuration.noSound;
    m_noVideoModeFilter = configuration.noVideoModeFilter;
    // The log file, log window and time graph switches have no effect unless debugging is enabled
    // in the configuration.
    if (configuration.debugEnable) {
        m_fpsTimeGraph = configuration.timeGraph;
        m_logWindowEnabled = configuration.logWindow;
        if (configuration.logFile) LogOpenFile("Logging.txt");
#ifndef __EMSCRIPTEN__
        if (m_logWindowEnabled) m_logWindow->Create("Log Window");
#endif
    }
#ifndef __EMSCRIPTEN__
    // The sink keeps a plain pointer to the window, which the destructor detaches before it frees
    // the window.
    if (m_logWindow->Exists()) SetLogSink(LogWindowSink, m_logWindow.get());

    const std::string rule(66, '-');
    m_logWindow->AddLine("%s", m_title.c_str());
    m_logWindow->AddLine("%s", "");
    m_logWindow->AddLine("*** THIS SOFTWARE IS BETA ***");
    m_logWindow->AddLine("******* DO NOT SPREAD !!! *********");
    m_logWindow->AddLine("%s", "");
    m_logWindow->AddLine("%s", rule.c_str());
    m_logWindow->AddLine("Detecting 3D modules...");
#endif

#ifdef __EMSCRIPTEN__
    // A web page draws through WebGL 2: the OpenGL ES module alone.
    m_modules.RegisterInternalModule(".\\drv", CreateGLESModule, CModuleList::kGLESDescription);
    m_renderer = "gles";
#else
    // Order matters: Init falls back to module 0, so the module registered first is the default.
    m_modules.RegisterInternalModule(".\\drv", CreateInternalModule);
    m_modules.RegisterInternalModule(".\\drv", CreateGLESModule, CModuleList::kGLESDescription);
    // The command line wins over the configuration file.
    m_renderer = options.renderer.empty() ? configuration.renderer : options.renderer;
#endif

#ifndef __EMSCRIPTEN__
    char directory[1024] = "";
    // When the working folder cannot be read, the log line shows an empty path.
    if (!getcwd(directory, sizeof(directory))) directory[0] = '\0';
    m_logWindow->AddLine("%s", rule.c_str());
    m_logWindow->AddLine("Search path : [%s]", directory);
    if (m_videoOut) m_logWindow->AddLine("Output to VideoStream.");

    // Nothing is required here, so the check only logs and a missing feature does not stop the
    // start.
    CheckProcessor(false, false, false);
#endif
}

CDemoApp::~CDemoApp() {
    // Shutdown comes first because it can still write to the log; then the sink is detached, and
    // only then does the window it points to go away.
    Shutdown();
    SetLogSink(nullptr, nullptr);
#ifndef __EMSCRIPTEN__
    m_logWindow.reset();
#endif
}

// Maps the driver picked in the dialog back to a module. With 2 own drivers and otherModules
// holding {1}, driver 2 gives entry 0 and so module 1. A driver of the current device leaves
// `listed` at -1, and nothing changes.
void CDemoApp::SwitchToChosenModule(int ownDrivers, const std::vector<int>& otherModules) {
    CDriverInfo* chosen = m_device->GetSelectedDriver();
    int listed = -1;
    for (int index = ownDrivers; index < m_device->GetDriverCount(); ++index)
        if (m_device->GetDriver(index) == chosen) listed = index - ownDrivers;
    if (listed < 0 || listed >= static_cast<int>(otherModules.size())) return;
    // Another module's driver: its device takes over with the same kind of device and the same mode.
    const CDeviceInfo* device = m_device->GetSelectedDevice();
    const CVideoMode* mode = m_device->GetSelectedMode();
    // Type and mode are copied by value because the pointers above belong to the device that the
    // reset below destroys.
    const int type = device ? device->type : 1;
    const CVideoMode wanted = mode ? *mode : CVideoMode{640, 480, 32, 0};
    m_device.reset(m_modules.CreateModule(otherModules[static_cast<size_t>(listed)]));
    CDriverInfo* driver = m_device->GetDriver(0);
    m_device->SelectDriver(driver);
    for (CDeviceInfo& candidate : driver->devices)
        if (candidate.type == type) m_device->SelectDevice(&candidate);
    // When the new module has no device of the same type, its first one is taken.
    if (!m_device->GetSelectedDevice()) m_device->SelectDevice(&driver->devices.front());
    CDeviceInfo* selected = m_device->GetSelectedDevice();
    for (CVideoMode& candidate : selected->modes)
        if (candidate.width == wanted.width && candidate.height == wanted.height && candidate.bits == wanted.bits)
            m_device->SelectMode(&candidate);
    if (!m_device->GetSelectedMode()) {
        // A mode the new device does not list is added to it, numbered with the list's size before
        // the addition. The pointer is taken after push_back, since growing the vector can move
        // its elements.
        selected->modes.push_back(CVideoMode{wanted.width, wanted.height, wanted.bits, static_cast<int>(selected->modes.size())});
        m_device->SelectMode(&selected->modes.back());
    }
}

// Returns false only when the start-up choice is not to start; other failures handled here are
// thrown. The steps build on each other: module, choice, window, recording, sound output, device
// and show.
bool CDemoApp::Init() {
    // Files saved while the show plays are read whole, never mapped (see SetMappingAllowed).
    if (GetCommandLineOptions().watch) SetMappingAllowed(false);
    // The sound system is made even when sound is off; in that case only its output is left
    // unopened further down.
    m_sound = std::make_unique<CSoundSystem>(CreateOpenAlAudioLayer());
    SetPartAudio(m_sound.get());
#ifndef __EMSCRIPTEN__
    m_logWindow->AddLine("Please wait during devices enumeration...");
#endif
    if (m_modules.GetModuleCount() == 0) ThrowError("Could not find any Hardware module");
    // The module the command line or the configuration names; OpenGL unless told otherwise.
    int module = m_renderer == "gles" ? m_modules.FindModule(CModuleList::kGLESDescription) : 0;
    // A module that was not found falls back to the first one registered.
    if (module < 0) module = 0;
    m_device.reset(m_modules.CreateModule(module));
#ifndef __EMSCRIPTEN__
    m_logWindow->AddLine("Finished enumerating devices.");
#endif

    const CommandLineOptions& options = GetCommandLineOptions();
    StartupRequest request;
    request.instance = m_instance;
    request.title = m_title;
    request.root = m_configuration.document ? &m_configuration.document->GetRoot() : nullptr;
    request.startupKind = m_startupKind;
    request.classicDialog = m_classicDialog;
    request.noVideoModeFilter = m_noVideoModeFilter;
    request.windowsAllowed = !IsHeadless();
    request.hasMode = options.hasMode;
    request.modeWidth = options.modeWidth;
    request.modeHeight = options.modeHeight;
    request.modeBits = options.modeBits;
    request.fullScreen = options.fullScreen;
    if (IsHeadless()) InstallQuitSignalHandlers();
    // The classic dialog lists the other modules as drivers after the device's own.
    const int ownDrivers = m_device->GetDriverCount();
    std::vector<int> otherModules;
    if (m_classicDialog && request.windowsAllowed)
        for (int index = 0; index < m_modules.GetModuleCount(); ++index) {
            if (index == module) continue;
            // Each added entry is a copy of the first driver under the other module's name, so the
            // dialog shows this device's kinds and modes for it. The real ones are matched after
            // the choice.
            CDriverInfo driver = *m_device->GetDriver(0);
            driver.name = driver.description = m_modules.GetModule(index).info.description;
            m_device->AddDriver(driver);
            otherModules.push_back(index);
        }
    StartupChoice choice = RunStartup(*m_device, request);
    if (choice.start) SwitchToChosenModule(ownDrivers, otherModules);
    if (!choice.start) {
        m_quitRequested = true;
        PostQuitMessage(0);
        return false;
    }
    // Checked after the switch above, because the choice in the dialog can change which module is
    // in use.
    if (!options.recordPrograms.empty() && !IsGLESModule())
        ThrowError("--record-programs records the OpenGL ES module's programs: play with --renderer gles");
    m_windowed = !choice.fullScreen;
    // These values are optional: a choice the start-up step did not make keeps the configured
    // setting.
    if (choice.noVSync) m_noVSync = *choice.noVSync;
    if (choice.textureCompression) m_textureCompression = *choice.textureCompression;
    if (choice.showFrameRate) m_showFrameRate = *choice.showFrameRate;

    CreateMainWindow();
#ifndef __EMSCRIPTEN__
    if (m_logWindow->Exists()) {
        ScreenRect place = m_window->GetClientRectOnScreen();
        m_logWindow->GetWindow()->PlaceBeside(place.left, place.top, place.right, place.bottom);
    }
#endif
    // Without a selected mode, the size keeps the value it had before.
    if (CVideoMode* mode = m_device->GetSelectedMode()) {
        m_width = mode->width;
        m_height = mode->height;
    }
    // The outer size adds both borders, the caption and 10 spare pixels to the picture. With a
    // frame of 3, a width of 640 becomes 656.
    int frame = GetSystemMetric(kSmCxDlgFrame);
    m_window->SetOuterSize(m_width + 2 * frame + 10, m_height + GetSystemMetric(kSmCyCaption) + 2 * frame + 10);

    // Set before the recording starts and before SetUpDeviceAndLoadShow, which passes the rate to
    // the clock. The video settings below may still replace it.
    m_frameRate = options.fps.value_or(kDefaultFrameRate);
#ifndef __EMSCRIPTEN__
    if (m_videoOut) {
        VideoOutChoice video = AskVideoOutSettings(m_window, options.videoOut.empty() ? "Video.avi" : options.videoOut,
                                                   m_frameRate, CodecOf(options.codec));
        m_frameRate = video.frameRate;
        m_recording.SetQuiet(options.quiet);
        m_recording.Start(m_width, m_height, m_frameRate, video.fileName, video.codec,
                          m_noSound ? nullptr : m_sound.get());
    }
#endif

    // Fixed steps without recording (--fps) mix the sound frame by frame too, so that what the sound bars
    // show is the same on every run.
    if (!m_noSound) m_sound->InitOutput(m_videoOut || options.fps.has_value());

    SetUpDeviceAndLoadShow();

    AddMessageHandler(kWmMove, [](CWindowApp& app, uintptr_t, intptr_t) {
        static_cast<CDemoApp&>(app).TellDeviceWindowPlace();
        return false;
    });
    AddMessageHandler(kWmSize, [](CWindowApp& app, uintptr_t, intptr_t) {
        static_cast<CDemoApp&>(app).TellDeviceWindowPlace();
        return false;
    });
    // The show is loaded by now, so the seek goes on from its current part instead of restarting
    // it.
    if (options.startTime) SeekTo(m_timeline->GetPartNumber(), *options.startTime, false);
    // Zero frames has to be handled here: RenderFrame compares the count after adding one, so it
    // would never match 0.
    if (options.frames && *options.frames == 0) PostQuitMessage(0);
    // Headless, a run that neither records nor keeps a picture would otherwise say nothing for minutes.
    if (IsHeadless() && !m_videoOut && options.screenshot.empty() && !options.quiet)
        m_progress.Begin(OutlineOf(*m_timeline, m_title, options.startPart.value_or(1)), FrameTimerSeconds());
    return true;
}

// m_timeline can be empty here, for instance when the start was declined, so the progress summary
// is guarded.
int CDemoApp::Run() {
    int status = CWindowApp::Run();
    if (m_timeline) m_progress.End(m_timeline->GetPartNumber(), m_timeline->GetPartTime(), FrameTimerSeconds());
    if (!WriteScreenshot()) ThrowError("Can't write the screenshot [%s]", GetCommandLineOptions().screenshot.c_str());
    if (!WriteProgramList()) ThrowError("Can't write the program list [%s]", GetCommandLineOptions().recordPrograms.c_str());
    return status;
}

void CDemoApp::SetUpDeviceAndLoadShow() {
    m_device->SetVSync(!m_noVSync);
    CVideoMode* mode = m_device->GetSelectedMode();
    // Modes 320 or 720 wide are opened with their exact size and depth; the others, such as
    // 1024x768, pass zeros.
    bool explicitSize = mode && (mode->width == 320 || mode->width == 720);
    void* window = m_window ? static_cast<void*>(m_window->GetSdlWindow()) : nullptr;
    if (explicitSize) {
        m_device->Open(window, !m_windowed, mode->width, mode->height, mode->bits);
    } else {
        m_device->Open(window, !m_windowed, 0, 0, 0);
    }
    m_device->SetClearTarget(true);
    m_device->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_device->SetCompressTextures(m_textureCompression);
    m_device->SetLowQuality(m_configuration.lowQuality);
    if (m_configuration.anisotropic) m_device->SetAnisotropic(true);  // else the classic dialog's choice

    // The starting camera sits 5 units in front of the origin and looks at it, with a 45-degree
    // field of view.
    const float position[4] = {0.0f, 0.0f, -5.0f, 0.0f};
    const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    m_device->SetCameraPosition(position);
    m_device->SetCameraTarget(target);
    m_device->SetFov(kPi / 4.0f);
    m_device->SetNearPlane(1.0f);
    m_device->SetFarPlane(4000.0f);
    m_device->SetRoll(0.0f);
    m_device->ApplyCamera();

    TellDeviceWindowPlace();
    m_window->Show(true);

    m_font = m_device->GetFont(m_configuration.defaultFont.c_str());

    const CommandLineOptions& options = GetCommandLineOptions();
    // Without recording, --fps still runs the clock in fixed steps (exact screenshots and tests).
    m_fixedStep = m_videoOut || options.fps.has_value();
    // The clock is put in its stepping mode and at frame 0 before the show loads, and the frame
    // count restarts with it so that the two agree.
    CClock::SetFixedStep(m_fixedStep, m_frameRate);
    CClock::SetFrame(0);
    m_recordedFrames = 0;

    RegisterFactories();
    // "us": the factories write how often each effect was made when they go at exit.
    CLayerFactory::Get().SetWriteReport(m_configuration.usageStats);
    CModifierFactory::Get().SetWriteReport(m_configuration.usageStats);
    LoadShow();
}

// Also used by --loop, so the chosen start part applies to every round. It is set before the
// script is loaded and the timeline started.
void CDemoApp::LoadShow() {
    const CommandLineOptions& options = GetCommandLineOptions();
    m_timeline = std::make_unique<CTimeline>(m_device.get());
    if (options.startPart) m_timeline->SetStartPart(*options.startPart);
    m_timeline->LoadScript(m_configuration.scriptName);
    m_device->Clear(0);
    m_timeline->Start();
    // The first part's loading screen stays up until the first frame.
    CompileShowProgramList();
}

// Modules are told apart by their description text; without a device the answer is false.
bool CDemoApp::IsGLESModule() const {
    return m_device && std::strcmp(m_device->GetDescription(), CModuleList::kGLESDescription) == 0;
}

void CDemoApp::CompileShowProgramList() {
    if (m_programListRead || !IsGLESModule()) return;
    // Marked as read before the file is opened, so a show without a list is not searched for it
    // again on each loop.
    m_programListRead = true;
    CFile list;
    if (!list.Open(kProgramListName)) return;  // a show without a list makes its programs as it draws
    CompileProgramList(m_device.get(), std::string_view(reinterpret_cast<const char*>(list.Data()), list.Size()),
                       list.GetName());
}

// Returns true when there is nothing to write. It needs the device, so Shutdown calls it before
// releasing that.
bool CDemoApp::WriteProgramList() {
    const std::string& fileName = GetCommandLineOptions().recordPrograms;
    if (fileName.empty() || m_programListWritten || !m_device) return true;
    // Set before the attempt, so after a failure reported by Run, Shutdown does not try again.
    m_programListWritten = true;
    std::string text;
    if (!RecordProgramList(m_device.get(), &text)) return true;
    FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked because buffered data may fail to reach the disk only then. It stands
    // first in the condition so that the file is closed even after a short write.
    if (std::fclose(file) != 0 || !written) return false;
    LogPrint("OpenGL ES : the programs drawn with are in %s", fileName.c_str());
    return true;
}

// --loop: a new timeline from the script, as at the start; the clock, the sound and a recording go on.
void CDemoApp::StartShowAgain() {
    // The old timeline is destroyed before the device flushes its deferred releases, and both
    // happen before the new show loads.
    m_timeline.reset();
    m_device->FlushDeferredReleases();
    // The count starts at 1 for the first playing, so the first repeat is reported as loop 2.
    ++m_loops;
    if (m_progress.IsStarted()) {
        m_progress.Loop(m_loops);
    } else if (!GetCommandLineOptions().quiet) {
        std::fprintf(stderr, "kyrel: the show ended, playing it again (loop %d)\n", m_loops);
    }
    LoadShow();
}

void CDemoApp::TellDeviceWindowPlace() {
    // Does nothing until both the device and the window exist.
    if (!m_device || !m_window) return;
    ScreenRect rect = m_window->GetClientRectOnScreen();
    m_device->SetWindowRect(rect.left, rect.top, rect.right, rect.bottom);
}

void CDemoApp::Shutdown() {
    // After an error the report is out already; the picture is still worth keeping when it can be.
    if (!WriteScreenshot())
        std::fprintf(stderr, "kyrel: can't write the screenshot %s\n", GetCommandLineOptions().screenshot.c_str());
    if (!WriteProgramList())
        std::fprintf(stderr, "kyrel: can't write the program list %s\n", GetCommandLineOptions().recordPrograms.c_str());
    // The timeline was built on the device, so it goes while the device still exists.
    m_timeline.reset();
    if (m_sound) {
        m_sound->StopOutput();
        // Part audio is told to forget the sound system before that is freed, so it keeps no
        // dangling pointer.
        SetPartAudio(nullptr);
        m_sound.reset();
    }
    // The font came from the device and is not owned here: the pointer is only cleared.
    m_font = nullptr;
    m_device.reset();
    if (m_window) m_window->Show(false);
#ifndef __EMSCRIPTEN__
    if (m_videoOut) m_recording.Finish();
#endif
    if (m_fpsTimeGraph) {
        m_frameStatistics.WriteTimeGraph();
        m_frameStatistics.WriteTimeGraphPicture();
    }
}

void CDemoApp::RenderFrame() {
    if (!m_device || !m_timeline) return;
    // The signal is polled once per frame and turned into an ordinary quit message.
    if (QuitSignalReceived()) PostQuitMessage(0);
#ifdef __EMSCRIPTEN__
    if (m_sound) m_sound->Service();
#else
    if (GetCommandLineOptions().watch && !m_videoOut) {
        WatchShowFiles();
        if (m_watcher.ShouldReload(FrameTimerSeconds())) ReloadShow(m_watcher.TakeChangedNames());
        // Checked again because a reload may have left no timeline.
        if (!m_timeline) return;
        // With no part to play, a black picture carries the reload message, and the short sleep
        // keeps the loop from spinning.
        if (!m_timeline->GetCurrentPart()) {
            m_device->Clear(0);
            m_device->BeginScene();
            DrawReloadMessage();
            m_device->EndScene();
            m_device->Present();
            usleep(kPausedWaitMicroseconds);
            return;
        }
    }
#endif
    // A pending single step or a seek made while paused still needs a new picture, so neither
    // takes this shortcut.
    if (m_paused && !m_stepOnce && !m_drawSought) {
        // The last picture stays in the back buffer while paused: show it again, and let the processor rest
        // (a page rests between its animation frames).
        m_device->Present();
        if (kWorkerThreads) usleep(kPausedWaitMicroseconds);
        return;
    }
    if (m_paused && m_stepOnce) StepWhilePaused();
    // Both requests are good for one frame; cleared here, the next paused frame just shows this
    // picture again.
    m_stepOnce = false;
    m_drawSought = false;
    m_device->Clear(0);
    m_device->BeginScene();
    // The scene is closed before ShowEnded, which may destroy the timeline and load a new one.
    // This call then presents nothing and counts no frame.
    if (!m_timeline->Advance()) {
        m_device->EndScene();
        ShowEnded();
        return;
    }
    auto print = [this](int x, int y, const std::string& text) {
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        if (m_font) m_font->Print(nullptr, x, y, "%s", text.c_str());
    };
    m_frameStatistics.Update(FrameTimerSeconds(), m_fixedStep ? CClock::GetFrameRate() : 0.0f);
    m_frameStatistics.DrawOverlay(m_timeline->GetShowFps(), m_timeline->GetSoundBars(), m_showFrameRate, m_sound.get(),
                                  print);
    if (m_timeline->GetShowTime()) {
        CFrameStatistics::DrawShowTime(m_timeline->GetPartNumber(), m_timeline->GetPartTime(), print);
    }
    DrawReloadMessage();
    m_device->EndScene();
    if (!GetCommandLineOptions().screenshot.empty()) CaptureScreenshot();
#ifndef __EMSCRIPTEN__
    // A recorded frame goes to the recorder instead of StepClockAfterFrame, so the frame count is
    // not stepped here as well.
    if (m_videoOut) {
        m_recording.CaptureFrame(*m_device, m_timeline->GetPartNumber());
    } else {
        StepClockAfterFrame();
    }
#else
    StepClockAfterFrame();
#endif
    // After the captures: the overlay is for the one at the screen, never in a recording or a screenshot.
    if (m_showTimelineOverlay && !m_videoOut) DrawTimelineOverlay(*m_device, m_font, *m_timeline);
    m_device->Present();
    // Drawing a step or a sought frame must not set a paused show running, so the clock is held
    // again.
    if (m_paused) FreezeClock();

    ++m_framesDrawn;
    m_progress.Update(m_timeline->GetPartNumber(), m_timeline->GetPartTime(), FrameTimerSeconds());
    const CommandLineOptions& options = GetCommandLineOptions();
    // Only frames that got this far count; repeated paused pictures do not use up the --frames
    // limit.
    if (options.frames && m_framesDrawn == *options.frames) PostQuitMessage(0);
}

void CDemoApp::ShowEnded() {
    // A quit signal wins over --loop; otherwise a looping show could not be ended at its last
    // frame.
    if (GetCommandLineOptions().loop && !QuitSignalReceived()) {
        StartShowAgain();
    } else {
        PostQuitMessage(0);
    }
}

// The same steps as a recording: the count before this frame becomes the frame number.
void CDemoApp::StepClockAfterFrame() {
    // In real time the clock runs by itself; a seek steps it even then.
    if (!m_fixedStep && !m_seeking) return;
#ifndef __EMSCRIPTEN__
    // (In a page the sound plays live: nothing mixes on demand there.)
    if (!m_noSound && m_sound && m_sound->IsRenderingOnDemand())
        MixSoundForPicture(m_sound.get(), m_recordedFrames, ExactVideoRate(m_frameRate), m_soundScratch);
#endif
    // The count is used first and raised afterwards: without a seek, the first frame sets the
    // clock to 0 and the second to 1. The sound above is mixed for the same number.
    CClock::SetFrame(m_recordedFrames);
    ++m_recordedFrames;
}

// Runs for every frame while a screenshot is wanted and overwrites the picture before, so the last
// one drawn remains.
void CDemoApp::CaptureScreenshot() {
#ifndef __EMSCRIPTEN__  // --screenshot writes a file beside the player: not in a web page
    int pitch = 0;
    void* pixels = m_device->LockBackBuffer(&pitch);
    // When the back buffer cannot be locked, the earlier picture is kept.
    if (!pixels) return;
    m_screenshotWidth = m_device->GetWidth();
    m_screenshotHeight = m_device->GetHeight();
    // Three bytes per pixel: 640x480 takes 921,600. The cast comes first so that the product is
    // computed as size_t.
    m_screenshot.resize(static_cast<size_t>(m_screenshotWidth) * m_screenshotHeight * 3);
    ConvertBackBuffer(pixels, pitch, m_screenshotWidth, m_screenshotHeight, m_device->GetOpenedBits(),
                      m_device->GetColorMasks(), m_screenshot.data());
    m_device->UnlockBackBuffer();
#endif
}

bool CDemoApp::WriteScreenshot() {
    const std::string& fileName = GetCommandLineOptions().screenshot;
    // No file name or no captured picture counts as success, so callers can ask at any time.
    if (fileName.empty() || m_screenshot.empty()) return true;
    bool written = WriteBottomUpBgrPng(fileName, m_screenshot.data(), m_screenshotWidth, m_screenshotHeight);
    if (!written) LogPrint("Warning : Can't write the screenshot [%s]", fileName.c_str());
    // Cleared even after a failure, so the second call, from Shutdown, finds nothing to write.
    m_screenshot.clear();
    return written;
}

bool CDemoApp::OnKeyDown(uintptr_t wParam, intptr_t lParam) {
    // A seek key ends here and does not reach the base class, whereas a speed key is passed on
    // after it has taken effect.
    if (HandleSeekKey(static_cast<unsigned>(wParam))) return false;
    float factor = 1.0f;
    // Speed keys work only while a show is loaded and allows time stretching.
    if (m_timeline && m_timeline->GetTimeStretch() && SpeedFactorForKey(static_cast<unsigned>(wParam), factor)) {
        SetPlaybackSpeed(factor);
    }
    return CWindowApp::OnKeyDown(wParam, lParam);
}
