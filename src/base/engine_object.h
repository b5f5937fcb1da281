// Common base of the engine's long-lived objects; the first one starts the clock.
#pragma once

class CEngineObject {
public:
    CEngineObject();
    virtual ~CEngineObject() = default;
};
