// Common base of the engine's long-lived objects; the first one starts the clock.
#pragma once

class CEngineObject {
public:
    CEngineObject();
    virtual ~CEngineObject() = default;
};

// Restricts the process to processor 0 when there are several: counters of different processors need not
// agree.
void BindToFirstProcessor();
