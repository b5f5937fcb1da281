// Processor exceptions: the translator, the description, the register dump and the traceback.
#include "app/se_exception.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "base/error.h"
#include "platform/traceback.h"

namespace {
// Turns a processor fault into a C++ exception, and the fault's record into text for a report. The
// installed translator throws from the fault, and whoever catches the CSeException asks it for its
// texts. These work from the exception's own copy of the record, so they can be called in any
// order.
constexpr size_t kTracebackLimit = 4095;

// A user error is thrown by value and a fault by pointer, so catching both takes two kinds of
// handler, and the one that catches the pointer has to delete it.
void Translate(const FaultRecord& record) {
    if (IsUserErrorPending()) {
        CUserException error(PendingUserError());
        DisarmFaultWatchdog();
        throw error;
    }
    auto* exception = new CSeException(record);
    // Past the allocation the throw cannot hang any more.
    DisarmFaultWatchdog();
    throw exception;
}
}  // namespace

void InstallSeTranslator() { InstallFaultTranslator(Translate); }

std::string CSeException::Describe() const {
    char text[512];
    FormatFaultDescription(m_record, text, sizeof(text));
    return text;
}

std::string CSeException::DumpRegisters() const {
    const FaultRecord& r = m_record;
    char text[512];
    // With four-digit selectors the four lines come to 324 characters, which leaves room in the
    // buffer.
    std::snprintf(text, sizeof(text),
                  "Registers      : RAX=%.16" PRIx64 " CS=%.4x RIP=%.16" PRIx64 " EFLGS=%.8x\r\n"
                  "               : RBX=%.16" PRIx64 " SS=%.4x RSP=%.16" PRIx64 " RBP=%.16" PRIx64 "\r\n"
                  "               : RCX=%.16" PRIx64 " DS=%.4x RSI=%.16" PRIx64 " FS=%.4x\r\n"
                  "               : RDX=%.16" PRIx64 " ES=%.4x RDI=%.16" PRIx64 " GS=%.4x\r\n",
                  r.rax, r.cs, r.rip, static_cast<unsigned int>(r.eflags), r.rbx, r.ss, r.rsp, r.rbp, r.rcx, r.ds,
                  r.rsi, r.fs, r.rdx, r.es, r.rdi, r.gs);
    return text;
}

std::string CSeException::Traceback() const {
    std::string text = "Traceback :\r\n\r\n";
    std::vector<uint64_t> addresses(m_record.frames, m_record.frames + m_record.frameCount);
    std::vector<TracebackFrame> frames;
    // Without symbols the heading alone is returned.
    if (!LookUpFrames(addresses, frames)) return text;
    for (const TracebackFrame& frame : frames) {
        char line[1024];
        if (frame.found) {
            if (!frame.file.empty()) {
                std::snprintf(line, sizeof(line), "\t%s + %" PRIX64 " (%s:%d)\r\n", frame.symbol.c_str(),
                              frame.displacement, frame.file.c_str(), frame.line);
            } else {
                std::snprintf(line, sizeof(line), "\t%s + %" PRIX64 "\r\n", frame.symbol.c_str(), frame.displacement);
            }
        } else {
            std::snprintf(line, sizeof(line), "\t0x%08" PRIX64 " (Unknown symbol)\r\n", frame.address);
        }
        // Stops at the first line that does not fit, so no line is cut: at 4000 characters, one of
        // 95 still goes in and one of 96 ends the list.
        if (text.size() + std::string_view(line).size() > kTracebackLimit) break;
        text += line;
    }
    return text;
}
