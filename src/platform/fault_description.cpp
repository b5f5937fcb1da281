// The report table's exception names and the one-line fault description, for every build.
#include "platform/signals.h"

namespace {
struct ExceptionNameEntry {
    uint32_t code;
    const char* name;
};

// Access violation has no row because FormatFaultDescription deals with it before looking here;
// asking ExceptionName for that code gives null. The search is linear, so the order of the rows
// carries no meaning.
constexpr ExceptionNameEntry kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// Formatting that neither allocates nor takes locks, for use inside the handler.
class FixedWriter {
public:
    // The terminator is written at once, so a caller that writes nothing still holds a valid empty
    // string. With size 0 the buffer is left untouched.
    FixedWriter(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {
        if (m_size) m_buffer[0] = '\0';
    }
    FixedWriter& Text(const char* text) {
        while (*text) Put(*text++);
        return *this;
    }
    FixedWriter& Hex(uint64_t value, int minimumDigits, bool upper) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // Sixteen digits hold a full 64-bit value at four bits a digit; they come out lowest first
        // and are written back in reverse.
        char reversed[16];
        int count = 0;
        // The body runs before the test so that zero still yields one digit.
        do {
            reversed[count++] = digits[value & 0xF];
            value >>= 4;
        } while (value != 0 && count < 16);
        // The minimum only pads and does not cut: 0x1F with a minimum of 8 gives count 2, six
        // zeros, then "1F", while a twelve-digit address keeps all twelve.
        for (int pad = count; pad < minimumDigits; ++pad) Put('0');
        while (count > 0) Put(reversed[--count]);
        return *this;
    }
    size_t Length() const { return m_length; }

private:
    void Put(char c) {
        // One byte stays reserved for the terminator, so a buffer of 4 takes three characters and
        // drops the rest silently. Size 0 fails this test on the first character.
        if (m_length + 1 >= m_size) return;
        m_buffer[m_length++] = c;
        m_buffer[m_length] = '\0';
    }
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

}  // namespace

const char* ExceptionName(uint32_t code) {
    for (const ExceptionNameEntry& entry : kExceptionNames) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

size_t FormatFaultDescription(const FaultRecord& record, char* buffer, size_t size) {
    FixedWriter writer(buffer, size);
    if (record.exceptionCode == kExceptionAccessViolation) {
        writer.Text("Exception ACCESS_VIOLATION (0x").Hex(record.exceptionCode, 8, true);
        writer.Text(") at address 0x").Hex(record.instruction, 8, true);
        writer.Text(".\r\nTrying to ").Text(record.write ? "write" : "read");
        writer.Text(" address 0x").Hex(record.address, 8, true).Text(".\r\n");
    } else if (const char* name = ExceptionName(record.exceptionCode)) {
        writer.Text("Exception ").Text(name).Text(" at address 0x").Hex(record.instruction, 8, true).Text(".");
    } else {
        writer.Text("Unknown exception (0x").Hex(record.exceptionCode, 8, false).Text(".");
    }
    // Counts the characters stored, which is less than the full message when the buffer was too
    // small.
    return writer.Length();
}
