// Processor exceptions (faults caught as signals) as exceptions of the engine, thrown by pointer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/signals.h"

class CSeException {
public:
    explicit CSeException(const FaultRecord& record) : m_record(record) {}
    virtual ~CSeException() = default;

    uint32_t GetExceptionCode() const { return m_record.exceptionCode; }
    const FaultRecord& GetRecord() const { return m_record; }

    // One line (two for an access violation) naming the exception and where it happened.
    std::string Describe() const;
    // The registers at the fault, four lines.
    std::string DumpRegisters() const;
    // The call stack from the fault outwards, one symbol per line; at most 4095 characters.
    std::string Traceback() const;

private:
    FaultRecord m_record;
};

// Installs the translator for the main thread: a processor fault throws a new CSeException, or, once a user
// error is pending, the pending CUserException instead.
void InstallSeTranslator();
