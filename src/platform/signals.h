// Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, stack overflow) turned into exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes of the report table, with the numbers they have on Windows.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;

// What the fault handler saw: the exception record and the processor context.
struct FaultRecord {
    static constexpr size_t kMaxFrames = 64;

    int signal = 0;
    int signalCode = 0;
    uint32_t exceptionCode = 0;
    uint64_t instruction = 0;  // address of the faulting instruction
    bool write = false;        // access violations: a write rather than a read
    uint64_t address = 0;      // access violations: the address accessed

    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0, rip = 0, eflags = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;

    // Program counters from the faulting instruction outwards.
    uint64_t frames[kMaxFrames] = {};
    size_t frameCount = 0;
};

// Called on the faulting thread with the record; it is expected to throw.
using FaultTranslator = void (*)(const FaultRecord& record);

// Installs the handlers (on an alternate stack, so that a stack overflow is caught too) for this process.
// Call from the main thread; later calls only replace the translator.
void InstallFaultTranslator(FaultTranslator translator);

// The exception's name in the report table, or null for an unknown code.
const char* ExceptionName(uint32_t code);

// The one-line description of a fault; safe to call in a signal handler. Returns the length written.
size_t FormatFaultDescription(const FaultRecord& record, char* buffer, size_t size);

// The handler arms a watchdog that writes the fault's description to standard error and ends the process
// with status 1 should the report never be reached (a fault inside the allocator, for instance). The
// entry disarms it once it holds the exception.
void DisarmFaultWatchdog();

// The description of the last fault translated, empty when none happened.
const char* LastFaultDescription();

// Without a window nothing turns Ctrl+C or a termination request into a quit message: these handlers
// note it instead (a second one ends the process as usual). Leaves alone a signal someone else handles.
void InstallQuitSignalHandlers();
// True once SIGINT or SIGTERM arrived after InstallQuitSignalHandlers.
bool QuitSignalReceived();
