// The reusable application base: the main window, its table of message handlers and the message loop.
#include "app/window_app.h"

#include "app/command_line.h"
#include "app/se_exception.h"
#include "base/error.h"
#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
// Connects one main window to one application object and runs its message loop. The constructor
// registers the handlers, loads the configuration and then makes the object current through a
// global pointer; Init creates the window, and Run repeats RunOnce until a quit message arrives.
// Window messages enter through a free function, which passes them to the current object's handler
// table and from there, if not handled, to the default procedure.
CWindowApp* g_currentApplication = nullptr;

constexpr const char* kDefaultClassName = "Kyrel";

// Without a current application the message gets default handling. That covers messages sent while
// the destructor deletes the window, since it clears the pointer first.
intptr_t MainWindowProcedure(CMainWindow* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (g_currentApplication) return g_currentApplication->WindowProcedure(message, wParam, lParam);
    return DefaultWindowProcedure(window, message, wParam, lParam);
}
}  // namespace

CWindowApp::CWindowApp(void* instance, const char* commandLine, int showCommand)
    : m_commandLine(commandLine ? commandLine : ""), m_instance(instance), m_showCommand(showCommand) {
    AddMessageHandler(kWmSetCursor, [](CWindowApp& app, uintptr_t w, intptr_t l) { return app.OnSetCursor(w, l); });
    AddMessageHandler(kWmDestroy, [](CWindowApp& app, uintptr_t w, intptr_t l) { return app.OnDestroy(w, l); });
    AddMessageHandler(kWmKeyDown, [](CWindowApp& app, uintptr_t w, intptr_t l) { return app.OnKeyDown(w, l); });
    AddMessageHandler(kWmSysCommand, [](CWindowApp& app, uintptr_t w, intptr_t l) { return app.OnCommand(w, l); });
    InstallSeTranslator();
    // These values stand only until the configuration has been loaded; the members are then
    // overwritten from it below.
    m_className = kDefaultClassName;
    m_title.clear();
    m_width = 640;
    m_height = 480;
    const CommandLineOptions& options = GetCommandLineOptions();
    std::string configurationName = "DefaultConfig.xml";
    if (!options.configFile.empty()) configurationName = EnterConfigurationFolder(options.configFile);
    m_configuration = LoadConfiguration(configurationName);
    // The switches are read before the members are copied, so whatever they change in the
    // configuration reaches the window's class, title and size.
    ReadCommandLineSwitches(m_configuration, m_commandLine);
    m_className = m_configuration.windowClass;
    m_title = m_configuration.windowName;
    m_width = m_configuration.width;
    m_height = m_configuration.height;
    // Only now: an unusable configuration throws above, and no destructor runs for an object whose
    // constructor threw, so the entry must not find it as the current application.
    g_currentApplication = this;
}

CWindowApp::~CWindowApp() {
    // The pointer is cleared only if it names this object, so destroying one application does not
    // detach another that has become current since.
    if (g_currentApplication == this) g_currentApplication = nullptr;
    delete m_window;
    m_window = nullptr;
}

CWindowApp* CWindowApp::GetCurrent() { return g_currentApplication; }

int CWindowApp::Run() {
    int exitCode = 0;
    while (RunOnce(exitCode)) {
    }
    return exitCode;
}

// Handles at most one message and then draws one frame, so ten waiting messages are spread over
// ten frames. The exit code is written only when the result is false.
bool CWindowApp::RunOnce(int& exitCode) {
    WindowMessage message;
    bool available = true;
    // An active window polls, so frames go on without input; an inactive one waits for a message
    // and uses no processor time. OnDestroy clears the active flag, so the quit flag is needed to
    // keep the loop polling until the quit message is fetched.
    if (m_windowActive || m_quitRequested) {
        available = PeekWindowMessage(message);
    } else {
        WaitWindowMessage(message);
    }
    if (available) {
        // Quit leaves before the dispatch and before RenderFrame, so no further frame is drawn.
        if (message.message == kWmQuit) {
            exitCode = static_cast<int>(message.wParam);
            return false;
        }
        DispatchWindowMessage(message);
    }
    RenderFrame();
    return true;
}

bool CWindowApp::Init() {
    CreateMainWindow();
    return true;
}

const char* CWindowApp::GetTitle() { return m_title.c_str(); }

void CWindowApp::RenderFrame() {}

// Returning false lets the default procedure see the message as well.
bool CWindowApp::OnSetCursor(uintptr_t, intptr_t) {
    if (m_window) m_window->HideCursor();
    return false;
}

// Serves both the destroy message and the Escape key. It does not delete the window; that is left
// to the destructor, after the loop has ended.
bool CWindowApp::OnDestroy(uintptr_t, intptr_t) {
    m_quitRequested = true;
    m_windowActive = false;
    PostQuitMessage(0);
    return false;
}

bool CWindowApp::OnKeyDown(uintptr_t wParam, intptr_t lParam) {
    if (wParam == kVkEscape) OnDestroy(wParam, lParam);
    return false;
}

// The system uses the low four bits of the command itself, so they are masked off: 0xF172 becomes
// 0xF170, the Win32 monitor power command. Returning true keeps that command from the default
// procedure, while other commands go on to it.
bool CWindowApp::OnCommand(uintptr_t wParam, intptr_t) { return (wParam & 0xFFF0) == kScMonitorPower; }

// There is one handler per message; adding another for the same message replaces the first.
void CWindowApp::AddMessageHandler(unsigned message, MessageHandler handler) {
    m_messageHandlers[message] = std::move(handler);
}

intptr_t CWindowApp::WindowProcedure(unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto handler = m_messageHandlers.find(message);
    if (handler != m_messageHandlers.end() && handler->second(*this, wParam, lParam)) return 1;
    // During the first window's creation m_window is still null, so a message arriving then is
    // answered with 0 unless a handler took it.
    if (!m_window) return 0;
    return DefaultWindowProcedure(m_window, message, wParam, lParam);
}

void CWindowApp::CreateMainWindow() {
    if (m_className.empty()) {
        ThrowError("The <Window> element of [%s] has no Class attribute: give the window a class name, "
                   "e.g. <Window Class=\"Kyrel\" ...>",
                   m_configuration.fileName.empty() ? "DefaultConfig.xml" : m_configuration.fileName.c_str());
    }
    // The display's size places the window: start the video first (nothing happens headless).
    InitVideo();
    int frame = GetSystemMetric(kSmCxDlgFrame);
    MainWindowDesc desc;
    desc.className = m_className;
    desc.title = m_title;
    // Half the display minus half the window centres it: 1920 and 640 give 960 - 320 = 640. The
    // frame is not counted.
    desc.x = GetSystemMetric(kSmCxFullScreen) / 2 - m_width / 2;
    desc.y = GetSystemMetric(kSmCyFullScreen) / 2 - m_height / 2;
    // The configured size is that of the inner area, so the frame is added on both sides: 640 with
    // a frame of 3 gives 646.
    desc.outerWidth = m_width + 2 * frame;
    desc.outerHeight = m_height + GetSystemMetric(kSmCyCaption) + 2 * frame;
    desc.windowed = m_windowed;
    delete m_window;
    m_window = CMainWindow::Create(desc, MainWindowProcedure);
    if (!m_window) ThrowError("Can't create main Window");
    // Set only once the window exists, as this switches RunOnce from waiting to continuous
    // drawing.
    m_windowActive = true;
}
