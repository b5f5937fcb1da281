// Processor faults turned into exceptions: the handlers and the watchdog (the report table: fault_description.cpp).
#include "platform/signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cstring>
#include <initializer_list>

namespace {
// A fault this close to the stack pointer is the stack running into its guard.
constexpr uint64_t kStackOverflowDistance = 64 * 1024;
// Size of the separate stack the fault handler runs on; the stack walk and the translator use it
// too.
constexpr size_t kAlternateStackSize = 256 * 1024;
constexpr unsigned int kWatchdogSeconds = 5;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

FaultTranslator g_translator = nullptr;
bool g_installed = false;
// Set while the handler fills the record. It is cleared before the translator runs, so a fault
// after the throw counts as a new one.
volatile sig_atomic_t g_inHandler = 0;
FaultRecord g_record;
// What the watchdog displaced: someone else's alarm and SIGALRM handler, put back when it is disarmed.
unsigned int g_displacedAlarm = 0;
struct sigaction g_displacedAlarmAction {};
// Tells whether the displaced alarm and action hold saved values. A second fault must not save
// again, or it would keep WatchdogHandler as the handler to put back.
bool g_watchdogArmed = false;
// Filled before the watchdog is armed, because ReportAndExit prints it as it stands.
char g_description[512] = "";

// Uses write directly because stdio may lock or allocate, which a signal handler must not do. The
// loop goes on after a short write: 100 bytes with 60 taken leaves 40 for the next call. Zero or
// an error ends it, so it cannot spin.
void WriteToStandardError(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Leaves through _exit, so no destructors or atexit functions run in a damaged process. Reached
// from the watchdog, from a fault inside the handler, and when the translator is null or returns.
[[noreturn]] void ReportAndExit() {
    WriteToStandardError("Unhandled exception : \r\n");
    WriteToStandardError(g_description);
    WriteToStandardError("\n");
    _exit(1);
}

void WatchdogHandler(int) { ReportAndExit(); }

// Needs record.address and record.rsp filled in beforehand, because the SIGSEGV case compares
// them.
uint32_t ExceptionCodeOf(int signal, int signalCode, const FaultRecord& record) {
    switch (signal) {
        case SIGSEGV: {
            // Subtracts the smaller from the larger, as unsigned values would wrap. With rsp at
            // 0x7ffc00001000 and an access at 0x7ffc00000ff8 the distance is 8, below 65536, so
            // this is a stack overflow. Address 0 always gives an access violation.
            uint64_t distance = record.address > record.rsp ? record.address - record.rsp : record.rsp - record.address;
            if (record.address != 0 && distance < kStackOverflowDistance) return kExceptionStackOverflow;
            return kExceptionAccessViolation;
        }
        case SIGBUS:
            return signalCode == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV: return kExceptionIntDivideByZero;
                case FPE_INTOVF: return kExceptionIntOverflow;
                case FPE_FLTDIV: return kExceptionFltDivideByZero;
                case FPE_FLTOVF: return kExceptionFltOverflow;
                case FPE_FLTUND: return kExceptionFltUnderflow;
                case FPE_FLTRES: return kExceptionFltInexactResult;
                case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
                // FPE_FLTINV lands here, as does any other code not listed above.
                default: return kExceptionFltInvalidOperation;
            }
        case SIGILL:
            return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? kExceptionPrivInstruction
                                                                          : kExceptionIllegalInstruction;
        default:
            return 0;
    }
}

void FillRegisters(FaultRecord& record, const ucontext_t* context) {
    const greg_t* registers = context->uc_mcontext.gregs;
    record.rax = static_cast<uint64_t>(registers[REG_RAX]);
    record.rbx = static_cast<uint64_t>(registers[REG_RBX]);
    record.rcx = static_cast<uint64_t>(registers[REG_RCX]);
    record.rdx = static_cast<uint64_t>(registers[REG_RDX]);
    record.rsi = static_cast<uint64_t>(registers[REG_RSI]);
    record.rdi = static_cast<uint64_t>(registers[REG_RDI]);
    record.rbp = static_cast<uint64_t>(registers[REG_RBP]);
    record.rsp = static_cast<uint64_t>(registers[REG_RSP]);
    record.rip = static_cast<uint64_t>(registers[REG_RIP]);
    record.eflags = static_cast<uint64_t>(registers[REG_EFL]);
    // One saved slot packs four 16-bit selectors, cs lowest, then gs, fs and ss:
    // 0x002b000000000033 gives cs 0x33, gs 0, fs 0 and ss 0x2b.
    uint64_t segments = static_cast<uint64_t>(registers[REG_CSGSFS]);
    record.cs = static_cast<uint16_t>(segments & 0xFFFF);
    record.gs = static_cast<uint16_t>((segments >> 16) & 0xFFFF);
    record.fs = static_cast<uint16_t>((segments >> 32) & 0xFFFF);
    record.ss = static_cast<uint16_t>((segments >> 48) & 0xFFFF);
    uint16_t ds = 0;
    uint16_t es = 0;
    // The saved registers have no entry for ds and es, so these are read as they stand inside the
    // handler.
    __asm__("mov %%ds, %0" : "=r"(ds));
    __asm__("mov %%es, %0" : "=r"(es));
    record.ds = ds;
    record.es = es;
    record.instruction = record.rip;
}

struct FrameCollector {
    // Twice the record's capacity, because the handler's own frames come first and are dropped
    // afterwards.
    uint64_t frames[FaultRecord::kMaxFrames * 2];
    size_t count = 0;
};

// The unwinder calls this for one frame after another, innermost first. The walk stops when the
// array is full or a program counter is 0; only the first count entries are valid.
_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* argument) {
    auto* collector = static_cast<FrameCollector*>(argument);
    if (collector->count >= sizeof(collector->frames) / sizeof(collector->frames[0])) return _URC_END_OF_STACK;
    int beforeInstruction = 0;
    uint64_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (pc == 0) return _URC_END_OF_STACK;
    collector->frames[collector->count++] = pc;
    return _URC_NO_REASON;
}

// The walk starts in this handler; the frames that matter begin at the faulting instruction.
void CollectFrames(FaultRecord& record) {
    FrameCollector collector;
    _Unwind_Backtrace(CollectFrame, &collector);
    size_t first = collector.count;
    for (size_t index = 0; index < collector.count; ++index) {
        if (collector.frames[index] == record.rip) {
            first = index;
            break;
        }
    }
    record.frameCount = 0;
    // If the walk never met the faulting instruction, rip alone is recorded, so frames[0] is the
    // faulting instruction in either case.
    if (first == collector.count) {
        record.frames[record.frameCount++] = record.rip;
        return;
    }
    for (size_t index = first; index < collector.count && record.frameCount < FaultRecord::kMaxFrames; ++index) {
        record.frames[record.frameCount++] = collector.frames[index];
    }
}

// The order of steps matters. The exception code needs the registers and the address, and the
// description needs the code. The stack walk and the translator may hang or fault, so the
// description and the alarm come before them.
void FaultHandler(int signal, siginfo_t* info, void* context) {
    // SA_NODEFER lets a fault in here enter the handler again, and this flag catches it.
    if (g_inHandler) {
        // The handler itself faulted (a stack too damaged to walk): report what is known.
        ReportAndExit();
    }
    g_inHandler = 1;
    FaultRecord& record = g_record;
    record = FaultRecord{};
    record.signal = signal;
    record.signalCode = info->si_code;
    FillRegisters(record, static_cast<const ucontext_t*>(context));
    record.address = reinterpret_cast<uint64_t>(info->si_addr);
    if (signal == SIGSEGV) {
        // Bit 1 of the page-fault error code tells a write from a read.
        record.write = (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    }
    record.exceptionCode = ExceptionCodeOf(signal, info->si_code, record);
    FormatFaultDescription(record, g_description, sizeof(g_description));

    struct sigaction watchdog {};
    watchdog.sa_handler = WatchdogHandler;
    sigemptyset(&watchdog.sa_mask);
    if (!g_watchdogArmed) {
        sigaction(SIGALRM, &watchdog, &g_displacedAlarmAction);
        g_displacedAlarm = alarm(kWatchdogSeconds);
        g_watchdogArmed = true;
    } else {
        // An earlier fault's watchdog is still armed: only its time starts afresh.
        alarm(kWatchdogSeconds);
    }

    CollectFrames(record);
    // A throw from the translator never comes back here. Left set, the flag would make the next
    // fault end the process at once.
    g_inHandler = 0;
    if (g_translator) {
        // A later fault overwrites g_record, so the translator gets its own copy.
        FaultRecord copy = record;
        g_translator(copy);
    }
    ReportAndExit();
}
}  // namespace

void InstallFaultTranslator(FaultTranslator translator) {
    g_translator = translator;
    if (g_installed) return;
    g_installed = true;

    // The alternate stack serves the calling thread only and stays mapped for the life of the
    // process. If mapping fails, the handlers are still installed and run on the ordinary stack.
    void* stack = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
        stack_t alternate{};
        alternate.ss_sp = stack;
        alternate.ss_size = kAlternateStackSize;
        sigaltstack(&alternate, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = FaultHandler;
    // SA_NODEFER: the throw leaves the handler without returning, so the signal must not stay blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}

void DisarmFaultWatchdog() {
    if (!g_watchdogArmed) return;
    g_watchdogArmed = false;
    // Cancelled before the old handler returns, so the watchdog's alarm cannot reach it.
    alarm(0);
    sigaction(SIGALRM, &g_displacedAlarmAction, nullptr);
    // The displaced alarm resumes with what it had left (time spent since is not taken off).
    if (g_displacedAlarm) alarm(g_displacedAlarm);
}

const char* LastFaultDescription() { return g_description; }

namespace {
volatile sig_atomic_t g_quitSignal = 0;

void QuitSignalHandler(int) { g_quitSignal = 1; }
}  // namespace

void InstallQuitSignalHandlers() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        // The test is for the default action, so a signal that is being ignored stays ignored too.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = QuitSignalHandler;
        // SA_RESETHAND restores the default action on the first signal, which is why the second
        // ends the process. SA_RESTART resumes many blocking calls instead of failing them with
        // EINTR.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

bool QuitSignalReceived() { return g_quitSignal != 0; }
