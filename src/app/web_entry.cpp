// The program entry of the web player: the page's URL parameters arrive as the command line; the page's
// animation frames run the application's loop, one pass each; the end of a run goes to the page
// (document.title "kyrel: done", or "kyrel: error: MESSAGE" with the report shown).
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "app/error_report.h"
#include "base/clock.h"
#include "base/random.h"
#include "platform/events.h"

namespace {
CWindowApp* g_application = nullptr;
std::string g_commandLine;

// The report's first line names the error; the page shows the whole report from standard error.
void TellPage(int status, const std::string& message) {
    std::string first = message.substr(0, message.find_first_of("\r\n"));
    EM_ASM({ if (typeof window !== 'undefined' && window.kyrelEnded) window.kyrelEnded($0, UTF8ToString($1)); },
           status, first.c_str());
}

void EndRun(int status, const std::string& message) {
    emscripten_cancel_main_loop();
    CWindowApp* application = g_application;
    g_application = nullptr;
    try {
        delete application;
    } catch (...) {
    }
    TellPage(status, message);
}

void ReportError() {
    ErrorReport report = ReportCurrentException(g_commandLine);
    WriteReportToStandardError(report);
    try {
        if (g_application) g_application->Shutdown();
    } catch (...) {
    }
    EndRun(1, report.text);
}

void Frame() {
    if (!g_application) return;
    try {
        int exitCode = 0;
        if (!g_application->RunOnce(exitCode)) EndRun(exitCode, "");
    } catch (...) {
        ReportError();
    }
}
}  // namespace

// The page stops a run before it starts another in a fresh instance.
extern "C" EMSCRIPTEN_KEEPALIVE void kyrel_stop() {
    emscripten_cancel_main_loop();
}

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    CommandLineOptions options;
    std::string error;
    if (!ParseCommandLine(words, options, error)) {
        std::fprintf(stderr, "kyrel: %s\n", error.c_str());
        TellPage(1, error);
        return 1;
    }
    SetCommandLineOptions(options);
    if (options.seed) CRandom::SetSeed(*options.seed);
    g_commandLine = options.remainder;
    try {
        g_application = new CDemoApp(nullptr, g_commandLine.c_str(), 0);
        g_application->Init();
    } catch (...) {
        ReportError();
        return 1;
    }
    // The browser calls the loop once per animation frame; main returns and the program lives on.
    emscripten_set_main_loop(Frame, 0, false);
    return 0;
}
