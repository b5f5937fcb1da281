// Faults and quit signals in a web page. A fault in WebAssembly is a trap: it unwinds straight to the page,
// which reports it ("kyrel: error: ..."); there is no signal to catch, no register dump, no frames to look up,
// and closing the page is the only way a page is asked to end.
#include "platform/signals.h"
#include "platform/traceback.h"

void InstallFaultTranslator(FaultTranslator) {}

void DisarmFaultWatchdog() {}

const char* LastFaultDescription() { return ""; }

void InstallQuitSignalHandlers() {}

bool QuitSignalReceived() { return false; }

bool LookUpFrames(const std::vector<uint64_t>& addresses, std::vector<TracebackFrame>& frames) {
    frames.assign(addresses.size(), TracebackFrame{});
    for (size_t i = 0; i < addresses.size(); ++i) frames[i].address = addresses[i];
    return false;
}
