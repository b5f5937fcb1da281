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
// Lets the calling worker thread run on every processor the process had before it was bound: workers
// never read the show's clock, and on one processor they would only take turns with the show.
void RunOnAnyProcessor();
