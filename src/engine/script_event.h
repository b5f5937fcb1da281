// The parsed script's records: time blocks and the events and parameters they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class EventOp : int32_t { Create = 0, Update = 1, Delete = 2, End = 3, PartEnd = 4 };

// MOVE values of an UPDATE block.
constexpr int32_t kMoveTop = 0;
constexpr int32_t kMoveBottom = 1;
constexpr int32_t kMoveNone = 2;

struct ScriptParam {
    std::string name;
    std::string value;
};

struct ScriptEvent {
    std::string name;      // effect script name (Create) or target layer name (Update, Delete)
    std::string userName;  // NAME inside the block
    EventOp op = EventOp::Create;
    int32_t insertAtBottom = 0;
    int32_t move = kMoveNone;
    int32_t restart = 0;
    std::string location;  // "<path>(<line>)"
    std::vector<ScriptParam> params;
    std::vector<ScriptEvent> children;
};

struct TimeBlock {
    uint8_t done = 0;
    float time = 0.0f;  // part time in seconds; negative: runs while the part loads
    std::string description;
    std::vector<ScriptEvent> events;
};

const char* EventOpName(EventOp op);
