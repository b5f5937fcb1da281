// The reusable application base: the main window, its table of message handlers and the message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/configuration.h"

class CMainWindow;
class CWindowApp;

// True: handled, no default processing after it.
using MessageHandler = std::function<bool(CWindowApp& app, uintptr_t wParam, intptr_t lParam)>;

class CWindowApp {
public:
    CWindowApp(void* instance, const char* commandLine, int showCommand);
    virtual ~CWindowApp();
    CWindowApp(const CWindowApp&) = delete;
    CWindowApp& operator=(const CWindowApp&) = delete;

    // The virtual operations, in slot order.
    // Runs until the quit message is taken; returns its exit code.
    virtual int Run();
    virtual bool Init();
    virtual void Shutdown() = 0;
    virtual const char* GetTitle();
    virtual void RenderFrame();
    virtual bool OnSetCursor(uintptr_t wParam, intptr_t lParam);
    virtual bool OnDestroy(uintptr_t wParam, intptr_t lParam);
    virtual bool OnKeyDown(uintptr_t wParam, intptr_t lParam);
    virtual bool OnCommand(uintptr_t wParam, intptr_t lParam);

    // One pass of Run's loop: a message (waiting for one while the window is inactive), then a frame. False once
    // the quit message was taken, its code in `exitCode` (a web page's animation frames call this).
    bool RunOnce(int& exitCode);

    void AddMessageHandler(unsigned message, MessageHandler handler);
    bool HasMessageHandler(unsigned message) const { return m_messageHandlers.count(message) != 0; }
    // Creates the main window as configured; headless it has no SDL window. Errors through ThrowError.
    void CreateMainWindow();

    // What the main window's procedure does with a message: the handler's answer (1 when it handled the
    // message), else the default processing.
    intptr_t WindowProcedure(unsigned message, uintptr_t wParam, intptr_t lParam);

    // The one application that exists, null before construction and after destruction.
    static CWindowApp* GetCurrent();

    const std::string& GetCommandLine() const { return m_commandLine; }
    const std::string& GetClassName() const { return m_className; }
    CMainWindow* GetWindow() const { return m_window; }
    void* GetInstance() const { return m_instance; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsWindowed() const { return m_windowed; }
    bool IsQuitRequested() const { return m_quitRequested; }
    bool IsWindowActive() const { return m_windowActive; }
    const Configuration& GetConfiguration() const { return m_configuration; }

protected:
    std::string m_commandLine;
    std::string m_title;
    void* m_instance = nullptr;
    bool m_quitRequested = false;
    int m_width = 640;
    int m_height = 480;
    std::map<unsigned, MessageHandler> m_messageHandlers;
    std::string m_className;
    int m_showCommand = 0;
    bool m_windowActive = false;
    bool m_windowed = true;
    CMainWindow* m_window = nullptr;
    // DefaultConfig.xml (or --config) and the switches of the command line.
    Configuration m_configuration;
};
