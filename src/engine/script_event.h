// The parsed script's records: time blocks and the events and parameters they hold.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class EventOp : int32_t { Create = 0, Update = 1, Delete = 2, End = 3, PartEnd = 4 };

// MOVE values of an UPDATE block.
constexpr int32_t kMoveTop = 0;
constexpr int32_t kMoveBottom = 1;
constexpr int32_t kMoveNone = 2;

// Where a statement of the script was written, read as "<path>(<line>)". The "<path>(" part is held once for
// every event of a file, so that a location costs no memory of its own however long the path: a script of
// twice the lines takes twice the work to parse, whatever the length of its name.
class ScriptLocation {
public:
    ScriptLocation() = default;
    // A location given as its whole text.
    ScriptLocation(const char* text) : ScriptLocation(std::string(text)) {}
    ScriptLocation(std::string text) : m_head(std::make_shared<const std::string>(std::move(text))) {}
    // `head` is "<path>(", shared by the locations of one file; the text ends with the line and ")".
    ScriptLocation(std::shared_ptr<const std::string> head, int line) : m_head(std::move(head)), m_line(line) {}

    std::string Text() const;
    operator std::string() const { return Text(); }

    friend bool operator==(const ScriptLocation& location, std::string_view text) { return location.Text() == text; }
    friend void PrintTo(const ScriptLocation& location, std::ostream* out);

private:
    std::shared_ptr<const std::string> m_head;
    int m_line = -1;  // -1: m_head is the whole text
};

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
    ScriptLocation location;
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
