// The program entry: options, the application's life, and the four kinds of error that end it.
#include "app/entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "app/error_dialog.h"
#include "app/error_report.h"
#include "app/se_exception.h"
#include "app/window_app.h"
#include "base/clock.h"
#include "base/random.h"
#include "platform/events.h"
#include "platform/sdl_window.h"
#include "platform/signals.h"
#include "resources/file.h"

namespace {
std::string g_entryCommandLine;

// An exception that cannot reach the entry (thrown through a destructor, or from a fault the stack could not
// be unwound from) still ends in its report and status 1.
[[noreturn]] void TerminateWithReport() {
    ErrorReport report{kErrorDialogResource, "Unhandled Exception."};
    if (std::current_exception()) {
        try {
            report = ReportCurrentException(g_entryCommandLine);
        } catch (...) {
        }
    } else if (*LastFaultDescription()) {
        report = {kExceptionDialogResource, std::string("Unhandled exception : \r\n") + LastFaultDescription()};
    }
    WriteReportToStandardError(report);
    _exit(1);
}

// Without --config and without a DefaultConfig.xml in the working folder (or its archives), the show that
// was built beside the player plays: build/bin/kyrel finds build/demo, an installed PREFIX/bin/kyrel finds
// PREFIX/share/kyrel/demo.
std::string BundledShowWhenNoneHere() {
    {
        CFile probe;
        if (probe.Open("DefaultConfig.xml")) return "";
    }
    ResetFileSystem();
    char executable[4096];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length <= 0) return "";
    executable[length] = '\0';
    std::string folder(executable);
    folder.erase(folder.find_last_of('/') + 1);
    for (const char* place : {"../demo/DefaultConfig.xml", "../share/kyrel/demo/DefaultConfig.xml"}) {
        std::string bundled = folder + place;
        if (access(bundled.c_str(), R_OK) == 0) return bundled;
    }
    return "";
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char folder[4096];
    if (!getcwd(folder, sizeof(folder))) return path;
    return std::string(folder) + "/" + path;
}

// The folder a file named on the command line will be written into must be there before the show plays.
bool FolderIsWritable(const std::string& path, std::string& reason) {
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (folder.empty()) folder = ".";
    if (access(folder.c_str(), W_OK) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

int HandleError(CWindowApp* application, void* instance, const std::string& commandLine) {
    ErrorReport report = ReportCurrentException(commandLine);
    WriteReportToStandardError(report);
    std::string title = "Exception";
    try {
        if (application) {
            application->Shutdown();
            title = application->GetTitle();
        }
    } catch (CSeException* second) {
        // The report is out; a second failure while shutting down changes nothing of it.
        delete second;
    } catch (...) {
    }
    try {
        if (!IsHeadless()) ShowErrorReport(report, title, instance);
    } catch (...) {
    }
    PostQuitMessage(0);
    return 1;
}
}  // namespace

int RunEntry(const ApplicationFactory& create, void* instance, const std::string& commandLine, int showCommand) {
    g_entryCommandLine = commandLine;
    std::set_terminate(TerminateWithReport);
    CWindowApp* application = nullptr;
    try {
        application = create(instance, commandLine.c_str(), showCommand);
        application->Init();
        application->Run();
        if (CommandLineHasSwitch(commandLine, "gfl")) WriteFileList("FileList.txt");
        delete application;
        application = nullptr;
        return 0;
    } catch (...) {
        CWindowApp* current = application ? application : CWindowApp::GetCurrent();
        return HandleError(current, instance, commandLine);
    }
}

int PlayerMain(const std::vector<std::string>& words, void* instance, int showCommand) {
    CommandLineOptions options;
    std::string error;
    if (!ParseCommandLine(words, options, error)) {
        std::fprintf(stderr, "kyrel: %s\nTry 'kyrel --help' for more information.\n", error.c_str());
        return 1;
    }
    if (options.help) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kyrel %s\n", kPlayerVersion);
        return 0;
    }
    // The show's folder becomes the working folder: files named on the command line stay where the user meant.
    options.screenshot = AbsolutePath(options.screenshot);
    options.videoOut = AbsolutePath(options.videoOut);
    std::string reason;
    if (!options.screenshot.empty() && !FolderIsWritable(options.screenshot, reason)) {
        std::fprintf(stderr, "kyrel: can't write the screenshot %s: %s\n", options.screenshot.c_str(), reason.c_str());
        return 1;
    }
    if (options.configFile.empty()) options.configFile = BundledShowWhenNoneHere();
    SetCommandLineOptions(options);
    SetHeadless(options.headless);
    if (options.seed) CRandom::SetSeed(*options.seed);
    return RunEntry(
        [](void* inst, const char* line, int show) -> CWindowApp* { return new CDemoApp(inst, line, show); },
        instance, options.remainder, showCommand);
}

extern "C" __attribute__((visibility("default"), used)) int WinMain2(void* instance, void* previousInstance,
                                                                     const char* commandLine, int showCommand) {
    return PlayerMain(SplitCommandLine(commandLine ? commandLine : ""), instance, showCommand);
}
