// Script reading, preprocessing (comments, DEFINE, INCLUDE, continuation) and the nested block loops.
#include "engine/script_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "engine/part.h"
#include "engine/script_event.h"
#include "engine/timeline.h"
#include "resources/file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// "%f" semantics: false when the text does not start with a number.
bool ReadFloat(std::string_view text, float& result) {
    std::string copy(text);
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str()) return false;
    result = value;
    return true;
}

std::string FormatFloat(float value) {
    char buffer[64];
    int length = std::snprintf(buffer, sizeof(buffer), "%.3f", static_cast<double>(value));
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        // Huge magnitudes print long; the full text is still what later reads expect.
        std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
        std::snprintf(text.data(), text.size(), "%.3f", static_cast<double>(value));
        text.pop_back();
        return text;
    }
    return std::string(buffer, static_cast<size_t>(length));
}

std::string_view TagOf(std::string_view line) {
    size_t dollar = line.find('$');
    return dollar == std::string_view::npos ? std::string_view() : line.substr(0, dollar);
}

// The text after the origin tag: at the top level only when the line splits into exactly two pieces.
std::string_view TopLevelPiece(std::string_view line) {
    size_t first = line.find('$');
    if (first == std::string_view::npos) return line;
    if (line.find('$', first + 1) != std::string_view::npos) return line;
    return line.substr(first + 1);
}

std::string_view BlockPiece(std::string_view line) {
    size_t first = line.find('$');
    if (first == std::string_view::npos) return line;
    size_t second = line.find('$', first + 1);
    return line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// A "}" that is not commented out by a "//" before it.
bool ClosesBlock(std::string_view piece) {
    size_t brace = piece.find('}');
    if (brace == std::string_view::npos) return false;
    size_t comment = piece.find("//");
    return comment == std::string_view::npos || comment > brace;
}

// The next place of either of two characters, from positions that only move forward. Each character's
// next place is kept between calls, so that neither is searched for over the same text twice (a search
// for both at once tests every character against the pair, one call each). A kept place whose character
// has since been overwritten is searched for again.
class CNextOfTwo {
public:
    CNextOfTwo(const std::string& text, char first, char second) : m_text(text), m_chars{first, second} {}

    size_t From(size_t position) {
        for (int c = 0; c < 2; ++c) {
            size_t& next = m_next[c];
            if (next != std::string::npos && (next < position || m_text[next] != m_chars[c]))
                next = m_text.find(m_chars[c], position);
        }
        return std::min(m_next[0], m_next[1]);
    }

private:
    const std::string& m_text;
    char m_chars[2];
    size_t m_next[2] = {0, 0};
};

// Comments only ever remove text, so the text is compacted in place.
void StripComments(std::string& text) {
    bool quoted = false;
    size_t i = 0;
    size_t out = 0;
    const size_t n = text.size();
    auto copy = [&](size_t from, size_t count) {
        if (out != from) std::memmove(&text[out], &text[from], count);
        out += count;
    };
    // Compaction writes only before the place being read, so the places kept ahead stay true.
    CNextOfTwo specials(text, '"', '/');
    while (i < n) {
        // Only quotes and slashes change anything: move the run before the next one at once.
        size_t special = specials.From(i);
        if (special == std::string::npos) special = n;
        copy(i, special - i);
        i = special;
        if (i >= n) break;
        if (text[i] == '"') {
            quoted = !quoted;
            copy(i, 1);
            ++i;
            continue;
        }
        if (quoted) {
            copy(i, 1);
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        char next = text[i + 1];
        if (next == '/') {
            size_t cr = text.find('\r', i);
            i = cr == std::string::npos ? n : cr;
            continue;
        }
        if (next == '*') {
            size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
            continue;
        }
        copy(i, 2);
        i += 2;
    }
    text.resize(out);
}

void JoinContinuedLines(std::string& text) {
    bool quoted = false;
    size_t i = 0;
    CNextOfTwo specials(text, '"', '&');
    while (true) {
        i = specials.From(i);
        if (i == std::string::npos) break;
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            size_t dollar = text.find('$', i);
            size_t stop = dollar == std::string::npos ? text.size() : dollar + 1;
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(stop), ' ');
            i = stop;
            continue;
        }
        ++i;
    }
}

// The statement text from `position` to the next CR, with the CR the splitter expects.
std::string_view StatementAt(const std::string& text, size_t position, size_t* end) {
    size_t cr = text.find('\r', position);
    *end = cr == std::string::npos ? text.size() : cr;
    return std::string_view(text).substr(position, *end - position + 1);
}

// A keyword found in the text starts a statement only when a separator follows it; checking that first
// keeps a long run of keyword-like words from being split over and over.
bool SeparatorFollows(const std::string& text, size_t position) {
    if (position >= text.size()) return false;
    char c = text[position];
    if (c == ' ' || c == '\t' || c == ';') return true;
    return c == '/' && (position + 1 >= text.size() || text[position + 1] != '/');
}

std::string LocationAt(const std::string& text, size_t position) {
    size_t lineStart = text.rfind('\n', position);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    return LocationFromTag(TagOf(std::string_view(text).substr(lineStart, position - lineStart)));
}

bool IsObjectKey(const std::string& key, EventOp& op) {
    if (key == "CREATE") op = EventOp::Create;
    else if (key == "UPDATE") op = EventOp::Update;
    else if (key == "DELETE") op = EventOp::Delete;
    else return false;
    return true;
}

}  // namespace

const char* EventOpName(EventOp op) {
    switch (op) {
        case EventOp::Create: return "Create";
        case EventOp::Update: return "Update";
        case EventOp::Delete: return "Delete";
        case EventOp::End: return "End";
        case EventOp::PartEnd: return "PartEnd";
    }
    return "";
}

std::string LocationFromTag(std::string_view tag) {
    size_t bar = tag.rfind('|');
    if (bar == std::string_view::npos) return std::string(tag) + "(N/A)";
    std::string_view number = tag.substr(bar + 1);
    std::string path(tag.substr(0, bar));
    if (number.empty()) return path + "(N/A)";
    return path + "(" + std::string(number) + ")";
}

CScriptParser::CScriptParser(CTimeline* timeline) : m_timeline(timeline) {
    m_operators = {
        {"+=", Operator::AddAssign}, {"-=", Operator::SubAssign}, {"*=", Operator::MulAssign},
        {"/=", Operator::DivAssign}, {"+", Operator::Add},        {"-", Operator::Sub},
        {"*", Operator::Mul},        {"/", Operator::Div},
    };
}

bool CScriptParser::SplitStatement(std::string_view line, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == ';')) ++i;
    size_t keyStart = i;
    for (;; ++i) {
        if (i >= n) return false;
        char c = line[i];
        if (c == '}' || c == '\r' || c == '\n') return false;
        if (c == '/') {
            if (i + 1 < n && line[i + 1] == '/') return false;
            break;
        }
        if (c == ' ' || c == '\t' || c == ';') break;
    }
    if (i == keyStart) return false;
    key.assign(line.substr(keyStart, i - keyStart));
    ++i;

    bool begun = false;
    bool quoted = false;
    bool grouped = false;
    bool seenQuote = false;
    for (; i < n; ++i) {
        char c = line[i];
        if (!quoted && !grouped && (c == '\r' || c == ';' || c == '{')) {
            if (begun) break;
            continue;
        }
        begun = true;
        if (c == '"') {
            quoted = !quoted;
            seenQuote = true;
            continue;
        }
        if (!quoted && (c == '(' || c == ')')) {
            grouped = !grouped;
            continue;
        }
        if (seenQuote && !quoted) continue;
        value += c;
    }
    std::string_view trimmed = Trim(value);
    value = std::string(trimmed);
    return true;
}

std::string CScriptParser::ReadFile(const std::string& path) {
    CFile file;
    std::string bytes;
    const char* data = nullptr;
    size_t size = 0;
    if (m_reader) {
        if (!m_reader(path, bytes)) ThrowUserError("ScriptParser : Unable to open file [%s]", path.c_str());
        data = bytes.data();
        size = bytes.size();
    } else {
        if (!file.Open(path)) {
            ThrowUserError("ScriptParser : Unable to open file [%s]%s", path.c_str(), LeftOutArchivesNote().c_str());
        }
        data = reinterpret_cast<const char*>(file.Data());
        size = data ? file.Size() : 0;
    }

    m_textRead += size;
    if (m_textRead > m_maxTextSize) {
        ThrowUserError("ScriptParser : Script and INCLUDE files larger than %zu KB in all, at [%s]",
                       m_maxTextSize >> 10, path.c_str());
    }
    std::string text;
    text.reserve(size * 2 + 64);
    char tag[64];
    size_t position = 0;
    int lineNumber = 0;
    while (position < size) {
        // Lines are read whole, however long: the total size above is what bounds them.
        size_t left = size - position;
        const char* start = data + position;
        const void* lf = std::memchr(start, '\n', left);
        size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : left;
        std::string_view line(start, length);
        position += length;
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        ++lineNumber;
        // Names and values travel as C strings to the file system and into the script log: a NUL would cut a
        // name short or leave the log unreadable, so a script holding one is refused where it is.
        if (std::memchr(line.data(), '\0', line.size())) {
            ThrowUserError("ScriptParser : NUL byte in the script text at %s(%d)", path.c_str(), lineNumber);
        }
        text += path;
        std::snprintf(tag, sizeof(tag), "|%d$", lineNumber);
        text += tag;
        text += line;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

std::string CScriptParser::Preprocess(const std::string& path) {
    return PreprocessText(ReadFile(path), 0);
}

std::string CScriptParser::PreprocessText(std::string text, int depth) {
    StripComments(text);
    CollectDefines(text);
    text = SubstituteDefines(text);
    text = ExpandIncludes(std::move(text), depth);
    JoinContinuedLines(text);
    return text;
}

void CScriptParser::CollectDefines(std::string& text) {
    static constexpr std::string_view kDefine = "DEFINE";
    std::string key;
    std::string value;
    size_t from = 0;
    while (true) {
        size_t position = text.find(kDefine, from);
        if (position == std::string::npos) break;
        size_t end = 0;
        // Only a DEFINE statement is consumed: a word such as "UNDEFINED" in a value stays intact.
        if (!SeparatorFollows(text, position + kDefine.size()) ||
            !SplitStatement(StatementAt(text, position, &end), key, value) || key != kDefine) {
            from = position + kDefine.size();
            continue;
        }
        size_t equals = value.find('=');
        std::string_view name = Trim(std::string_view(value).substr(0, equals));
        std::string_view expression =
            equals == std::string::npos ? std::string_view() : Trim(std::string_view(value).substr(equals + 1));
        if (!name.empty()) {
            std::string result = Evaluate(expression);
            float number = 0.0f;
            ReadFloat(result, number);
            m_defines[std::string(name)] = number;
        }
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(position), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        from = end;
    }
}

std::string CScriptParser::SubstituteDefines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::string key;
    std::string value;
    std::string lineText;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t stop = lf == std::string::npos ? text.size() : lf + 1;
        std::string_view line(text.data() + start, stop - start);
        std::string_view body = line;
        std::string_view ending;
        if (!body.empty() && body.back() == '\n') {
            body.remove_suffix(1);
            ending = "\n";
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                ending = "\r\n";
            }
        }
        size_t dollar = body.rfind('$');
        std::string_view piece = dollar == std::string_view::npos ? body : body.substr(dollar + 1);
        lineText.assign(piece);
        lineText += '\r';
        bool substituted = false;
        if (SplitStatement(lineText, key, value)) {
            std::string result = Evaluate(value, &substituted);
            if (substituted) {
                if (dollar != std::string_view::npos) out.append(body.substr(0, dollar + 1));
                out += key;
                out += ' ';
                out += result;
                out += ' ';
                if (piece.find('{') != std::string_view::npos) out += '{';
                if (piece.find(';') != std::string_view::npos) out += ';';
                out += "\r\n";
                out.append(ending);
            }
        }
        if (!substituted) out.append(line);
        start = stop;
    }
    return out;
}

float CScriptParser::ApplyOperator(const std::string& name, const OperatorEntry& entry, float rightHand) {
    float& stored = m_defines[name];
    float result = 0.0f;
    switch (entry.op) {
        case Operator::AddAssign:
        case Operator::Add: result = stored + rightHand; break;
        case Operator::SubAssign:
        case Operator::Sub: result = stored - rightHand; break;
        case Operator::MulAssign:
        case Operator::Mul: result = stored * rightHand; break;
        case Operator::DivAssign:
        case Operator::Div: result = stored / (rightHand == 0.0f ? 1.0f : rightHand); break;
    }
    switch (entry.op) {
        case Operator::AddAssign:
        case Operator::SubAssign:
        case Operator::MulAssign:
        case Operator::DivAssign: stored = result; break;
        default: break;
    }
    return result;
}

// A chain such as "A+B+C" evaluates right to left, A + (B + C): each defined name is combined with the value
// of the rest of the chain. A loop does it, so that a long chain neither recurses deeply nor rescans its text.
std::string CScriptParser::Evaluate(std::string_view value, bool* substituted) {
    if (substituted) *substituted = false;
    constexpr size_t kNone = std::string_view::npos;
    constexpr size_t kUnknown = kNone - 1;
    const size_t operatorCount = m_operators.size();
    size_t nextOperator[8];
    size_t nextEquals = kUnknown;
    std::fill(std::begin(nextOperator), std::end(nextOperator), kUnknown);
    auto findFrom = [&](size_t& cache, std::string_view needle, size_t position) {
        if (cache == kNone) return kNone;
        if (cache != kUnknown && cache >= position) return cache;
        cache = value.find(needle, position);
        return cache;
    };

    struct Level {
        std::string name;
        const OperatorEntry* entry;
    };
    std::vector<Level> levels;
    std::string finalText;
    size_t position = 0;
    size_t end = value.size();
    while (true) {
        size_t equals = findFrom(nextEquals, "=", position);
        size_t headEnd = equals == kNone ? end : std::min(equals, end);
        size_t nameEnd = headEnd;
        // The compound operators hold "=", so only the plain ones can stand inside the head.
        for (size_t i = 4; i < operatorCount; ++i) {
            size_t at = findFrom(nextOperator[i], m_operators[i].text, position);
            if (at != kNone && at < headEnd) {
                nameEnd = at;
                break;
            }
        }
        auto defined = m_defines.find(std::string(value.substr(position, nameEnd - position)));
        if (defined == m_defines.end()) {
            if (levels.empty()) return std::string(value);
            finalText.assign(value.substr(position, end - position));
            break;
        }
        if (levels.empty() && substituted) *substituted = true;
        const OperatorEntry* found = nullptr;
        size_t foundAt = kNone;
        for (size_t i = 0; i < operatorCount; ++i) {
            size_t at = findFrom(nextOperator[i], m_operators[i].text, position);
            if (at != kNone && at < end) {
                found = &m_operators[i];
                foundAt = at;
                break;
            }
        }
        if (!found) {
            finalText = FormatFloat(defined->second);
            if (levels.empty()) return finalText;
            break;
        }
        levels.push_back({defined->first, found});
        position = foundAt + std::char_traits<char>::length(found->text);
        while (end > position && IsBlank(value[end - 1])) --end;
        while (position < end && IsBlank(value[position])) ++position;
    }

    float rightHand = 0.0f;
    ReadFloat(finalText, rightHand);
    std::string text;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        float result = ApplyOperator(level->name, *level->entry, rightHand);
        text = FormatFloat(result);
        rightHand = 0.0f;
        ReadFloat(text, rightHand);
    }
    return text;
}

std::string CScriptParser::ExpandIncludes(std::string text, int depth) {
    static constexpr std::string_view kInclude = "INCLUDE";
    std::string out;
    std::string key;
    std::string value;
    size_t from = 0;
    while (true) {
        size_t position = text.find(kInclude, from);
        if (position == std::string::npos) {
            if (from == 0) return text;
            out.append(text, from, std::string::npos);
            break;
        }
        size_t end = 0;
        if (!SeparatorFollows(text, position + kInclude.size()) ||
            !SplitStatement(StatementAt(text, position, &end), key, value) || key != kInclude) {
            out.append(text, from, position + kInclude.size() - from);
            from = position + kInclude.size();
            continue;
        }
        if (depth + 1 > kMaxIncludeDepth) {
            ThrowUserError("ScriptParser : Too many nested INCLUDE files (more than %d) at %s [%s]", kMaxIncludeDepth,
                           LocationAt(text, position).c_str(), value.c_str());
        }
        std::string included = PreprocessText(ReadFile(value), depth + 1);
        if (out.empty()) out.reserve(text.size());
        out.append(text, from, position - from);
        out.append(end - position, ' ');
        out += "\r\n";
        out += included;
        from = end;
    }
    return out;
}

bool CScriptParser::NextLine(std::string& line) {
    if (m_position >= m_text.size()) return false;
    size_t lf = m_text.find('\n', m_position);
    size_t stop = lf == std::string_view::npos ? m_text.size() : lf;
    std::string_view body = m_text.substr(m_position, stop - m_position);
    m_position = lf == std::string_view::npos ? m_text.size() : lf + 1;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    line.assign(body);
    line += '\r';
    return true;
}

void CScriptParser::Parse(const std::string& path) {
    m_scriptPath = path;
    std::string text = Preprocess(path);
    ParseText(text);
}

void CScriptParser::ParseText(std::string_view text) {
    m_text = text;
    m_position = 0;
    std::string line;
    std::string key;
    std::string value;
    while (NextLine(line)) {
        std::string_view piece = TopLevelPiece(line);
        if (!SplitStatement(piece, key, value)) continue;
        if (piece.find('{') == std::string_view::npos) {
            bool yes = value == "Yes";
            if (key == "SHOWFPS") m_timeline->SetShowFps(yes);
            else if (key == "SHOWTIME") m_timeline->SetShowTime(yes);
            else if (key == "TIMESTRETCH") m_timeline->SetTimeStretch(yes);
            else if (key == "LOGSCRIPT") m_timeline->SetWriteScriptLog(yes);
            else if (key == "SOUNDBARS") m_timeline->SetSoundBars(yes);
            else if (key == "SEARCHPAK_FIRST") SetPakFirst(true);
        } else if (key == "PART") {
            CPart* part = m_timeline->NewPart();
            ParsePart(part);
            part->SortTimeBlocks();
        }
    }
    m_text = std::string_view();
    m_position = 0;
}

void CScriptParser::ParsePart(CPart* part) {
    std::string line;
    std::string key;
    std::string value;
    while (NextLine(line)) {
        std::string_view piece = BlockPiece(line);
        bool found = SplitStatement(piece, key, value);
        if (piece.find('{') != std::string_view::npos) {
            if (found && key == "TIME") {
                std::string location = LocationFromTag(TagOf(line));
                TimeBlock block;
                if (!ReadFloat(value, block.time)) {
                    ThrowUserError("ScriptParser : Invalid TIME value [%s] near %s", value.c_str(), location.c_str());
                }
                ParseTimeBlock(part, block);
            }
            continue;
        }
        if (found) {
            if (key == "SHOWDESC") part->SetShowDescriptions(value == "Yes");
            else if (key == "LOADINGIMG") part->SetLoadingImage(value);
            else if (key == "LOADINGANIM") part->SetLoadingAnimation(value);
            else if (key == "MUSICSTREAM") part->SetMusicStreamFile(value);
            else if (key == "MODSTREAM") part->SetModuleMusicFile(value);
            else if (key == "NEXTLOAD_SAMPLE") part->SetNextLoadSampleFile(value);
        }
        if (piece.find('}') != std::string_view::npos) return;
    }
}

void CScriptParser::ParseTimeBlock(CPart* part, TimeBlock& block) {
    std::string line;
    std::string key;
    std::string value;
    while (NextLine(line)) {
        std::string_view piece = BlockPiece(line);
        bool found = SplitStatement(piece, key, value);
        if (!found) {
            if (ClosesBlock(piece)) break;
            continue;
        }
        EventOp op;
        if (piece.find('{') != std::string_view::npos && IsObjectKey(key, op)) {
            ScriptEvent event;
            event.op = op;
            event.name = value;
            event.location = LocationFromTag(TagOf(line));
            ParseObjectBlock(event);
            block.events.push_back(std::move(event));
        } else if (key == "END" || key == "PARTEND") {
            ScriptEvent event;
            event.op = key == "END" ? EventOp::End : EventOp::PartEnd;
            event.location = LocationFromTag(TagOf(line));
            block.events.push_back(std::move(event));
        } else if (key == "DESC") {
            block.description = value;
        }
    }
    part->AddTimeBlock(std::move(block));
}

// Nested blocks are kept on an explicit stack so that deep nesting cannot exhaust the call stack.
void CScriptParser::ParseObjectBlock(ScriptEvent& root) {
    std::vector<ScriptEvent*> open{&root};
    std::string line;
    std::string key;
    std::string value;
    while (!open.empty() && NextLine(line)) {
        ScriptEvent& event = *open.back();
        std::string_view piece = BlockPiece(line);
        if (!SplitStatement(piece, key, value)) {
            if (ClosesBlock(piece)) open.pop_back();
            continue;
        }
        EventOp childOp;
        bool opensChild = event.op != EventOp::Delete && IsObjectKey(key, childOp);
        if (opensChild) {
            if (open.size() >= static_cast<size_t>(kMaxBlockDepth)) {
                ThrowUserError("ScriptParser : Blocks nested deeper than %d levels near %s", kMaxBlockDepth,
                               LocationFromTag(TagOf(line)).c_str());
            }
            ScriptEvent child;
            child.op = childOp;
            child.name = value;
            child.location = LocationFromTag(TagOf(line));
            event.children.push_back(std::move(child));
            open.push_back(&event.children.back());
            continue;
        }
        if (event.op == EventOp::Create) {
            if (key == "NAME") event.userName = value;
            else if (key == "INSERT") event.insertAtBottom = value == "Bottom" ? 1 : 0;
            else event.params.push_back({key, value});
        } else if (event.op == EventOp::Update) {
            if (key == "MOVE") event.move = value == "Bottom" ? kMoveBottom : value == "Top" ? kMoveTop : kMoveNone;
            else if (key == "RESTART") event.restart = value == "Yes" ? 1 : 0;
            else event.params.push_back({key, value});
        } else {
            if (key == "NAME") event.userName = value;
            else event.params.push_back({key, value});
        }
    }
}
