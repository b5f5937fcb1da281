// Reports of processor exceptions, each from a real fault in a child process, and the pending user error.
#include <gtest/gtest.h>

#include <regex>

#include "app/error_report.h"
#include "app/se_exception.h"
#include "base/error.h"
#include "child_process.h"

namespace {
// The faults are written in assembly so that no compiler or sanitizer check steps in before the processor.
__attribute__((noinline, noclone)) int ReadAddress(uintptr_t address) {
    // Four bytes are loaded. The callers drop the result, so `volatile` is what keeps the load
    // from being removed as unused.
    int value = 0;
    __asm__ volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
    return value;
}

__attribute__((noinline, noclone)) void WriteAddress(uintptr_t address) {
    // The "memory" clobber tells the compiler that memory changes here, which the operands alone
    // don't show.
    __asm__ volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

__attribute__((noinline, noclone)) int DivideIntegers(int numerator, int denominator) {
    int quotient = 0;
    // `cltd` extends the sign of eax into edx because `idivl` divides the 64-bit pair edx:eax. The
    // remainder lands in edx, hence that clobber. With 7 and 0 the processor raises its divide
    // error here.
    __asm__ volatile("cltd; idivl %2" : "=a"(quotient) : "a"(numerator), "r"(denominator) : "edx", "cc");
    return quotient;
}

__attribute__((noinline, noclone)) void IllegalInstruction() { __asm__ volatile("ud2"); }

// Volatile, so the compiler can't assume the recursion never ends and has to read the flag on each
// call.
volatile bool g_keepRecursing = true;

__attribute__((noinline, noclone)) int Recurse(int depth) {
    // Each call takes at least these 512 bytes, so a stack of 8 MiB, for instance, would be used
    // up within 16384 calls.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Adding `frame[0]` after the call returns keeps this from being a tail call, which could
    // become a loop that uses no more stack.
    return g_keepRecursing ? Recurse(depth + 1) + frame[0] : 0;
}

// Installs the translator, runs the fault and writes the entry's report of what was caught.
int ReportFault(const std::function<void()>& fault, const char* commandLine) {
    // This has to come before the fault: the translator turns a processor fault into a C++
    // exception that the catch below can receive.
    InstallSeTranslator();
    try {
        fault();
    } catch (...) {
        // Called inside the handler, because the exception is not passed along and is current only
        // there.
        ErrorReport report = ReportCurrentException(commandLine);
        std::printf("dialog %d\n%s", report.dialog, report.text.c_str());
        return 0;
    }
    std::printf("no exception\n");
    // A status other than 0 tells a fault that never raised anything from one that was caught and
    // reported.
    return 2;
}

// The lambda copies the function but only the pointer to the command line, so pass a string that
// outlives the child's run, such as a literal.
ChildResult Fault(std::function<void()> fault, const char* commandLine = "") {
    return RunInChild([=]() { return ReportFault(fault, commandLine); });
}
}  // namespace

TEST(FaultReportTest, ReadOfAddressZeroNamesTheAccessViolation) {
    ChildResult child = Fault([] { ReadAddress(0); });
    ASSERT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.status, 0) << child.output;
    // The instruction's address varies between builds and runs, so only its 8 to 16 digits are
    // matched. The address read is known, and is expected padded to eight digits.
    EXPECT_TRUE(std::regex_search(
        child.output, std::regex("^dialog 115\nUnhandled exception : \r\nException ACCESS_VIOLATION \\(0xC0000005\\) "
                                 "at address 0x[0-9A-F]{8,16}\\.\r\nTrying to read address 0x00000000\\.\r\n$")))
        << child.output;
}

TEST(FaultReportTest, WriteIsToldFromRead) {
    ChildResult child = Fault([] { WriteAddress(16); });
    // 16 is 0x10, so a non-zero address shows that the reported value comes from the fault itself.
    EXPECT_NE(child.output.find("Trying to write address 0x00000010.\r\n"), std::string::npos) << child.output;
}

TEST(FaultReportTest, DivisionByZeroWithTraceExGivesDescriptionRegistersAndTraceback) {
    ChildResult child = Fault([] { DivideIntegers(7, 0); }, "show.xml TraceEx");
    ASSERT_TRUE(child.exited) << child.output;
    // With TraceEx the heading "Unhandled exception :" is absent and the registers follow the
    // description's full stop with no line break. The address is in capitals, the register values
    // in small letters.
    EXPECT_TRUE(std::regex_search(child.output,
                                  std::regex("^dialog 115\nException INT_DIVIDE_BY_ZERO at address 0x[0-9A-F]{8,16}\\."
                                             "Registers      : RAX=[0-9a-f]{16} CS=[0-9a-f]{4} RIP=[0-9a-f]{16} "
                                             "EFLGS=[0-9a-f]{8}\r\n")))
        << child.output;
    EXPECT_TRUE(std::regex_search(child.output, std::regex("\r\n               : RDX=[0-9a-f]{16} ES=[0-9a-f]{4} "
                                                           "RDI=[0-9a-f]{16} GS=[0-9a-f]{4}\r\nTraceback :\r\n\r\n")))
        << child.output;
    // The first frame is the function that divided, by its demangled name.
    EXPECT_NE(child.output.find("Traceback :\r\n\r\n\t(anonymous namespace)::DivideIntegers(int, int) + "),
              std::string::npos)
        << child.output;
}

TEST(FaultReportTest, WithoutTraceExOnlyTheDescription) {
    ChildResult child = Fault([] { DivideIntegers(7, 0); });
    // The text must end at the full stop: no line end, and no "Trying to" line as an access
    // violation has.
    EXPECT_TRUE(std::regex_search(
        child.output, std::regex("^dialog 115\nUnhandled exception : \r\nException INT_DIVIDE_BY_ZERO at address "
                                 "0x[0-9A-F]{8,16}\\.$")))
        << child.output;
}

TEST(FaultReportTest, IllegalInstructionAndStackOverflow) {
    ChildResult illegal = Fault([] { IllegalInstruction(); });
    EXPECT_NE(illegal.output.find("Exception ILLEGAL_INSTRUCTION at address 0x"), std::string::npos) << illegal.output;
    ChildResult overflow = Fault([] { Recurse(0); });
    EXPECT_NE(overflow.output.find("Exception STACK_OVERFLOW at address 0x"), std::string::npos) << overflow.output;
}

TEST(FaultReportTest, AFaultAfterAUserErrorReportsTheUserError) {
    ChildResult child = Fault([] {
        try {
            ThrowUserError("Can't load %s", "intro.mdl");
        } catch (const CUserException&) {
        }
        // The user error was caught above but stays pending, so the report for this read carries
        // its text and says nothing of the access violation.
        ReadAddress(0);
    });
    EXPECT_EQ(child.output, "dialog 115\nCan't load intro.mdl") << child.output;
}

TEST(FaultReportTest, OtherExceptionsFollowThePendingRule) {
    // The three reports share one child because their order matters: the first needs a process in
    // which no user error has been raised yet.
    ChildResult plain = RunInChild([] {
        try {
            throw 42;
        } catch (...) {
            ErrorReport report = ReportCurrentException("");
            std::printf("%d %s", report.dialog, report.text.c_str());
        }
        try {
            ThrowUserError("first");
        } catch (...) {
        }
        try {
            // The same throw as before, now with "first" pending: the report changes from dialog
            // 103 with the general text to dialog 115 with the user error's.
            throw 42;
        } catch (...) {
            ErrorReport report = ReportCurrentException("");
            std::printf("|%d %s", report.dialog, report.text.c_str());
        }
        try {
            // A plain error is reported with its own text and dialog 103, even after a user error.
            ThrowError("plain %d", 7);
        } catch (...) {
            ErrorReport report = ReportCurrentException("");
            std::printf("|%d %s", report.dialog, report.text.c_str());
        }
        return 0;
    });
    EXPECT_EQ(plain.output, "103 Unhandled Exception.|115 first|103 plain 7");
}
