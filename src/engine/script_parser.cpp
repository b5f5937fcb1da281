// Script reading, preprocessing (comments, DEFINE, INCLUDE, continuation) and the nested block loops.
#include "engine/script_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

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

// Comments are taken out of a file's lines as they are read. A quote opened on one line goes on into the next,
// and so does a block comment: the state is carried from line to line. Each piece handed in is a whole line
// ending in its line feed, so neither "//" nor "*/" is ever cut in two.
class CCommentStripper {
public:
    void Strip(std::string_view piece, std::string& out) {
        size_t i = 0;
        const size_t n = piece.size();
        while (i < n) {
            if (m_inBlock) {
                size_t close = piece.find("*/", i);
                if (close == std::string_view::npos) return;
                m_inBlock = false;
                i = close + 2;
                continue;
            }
            // Only quotes and slashes change anything: the run before the next one is copied at once.
            size_t special = i;
            while (special < n && piece[special] != '"' && piece[special] != '/') ++special;
            out.append(piece.data() + i, special - i);
            i = special;
            if (i >= n) break;
            if (piece[i] == '"') {
                m_quoted = !m_quoted;
                out += '"';
                ++i;
                continue;
            }
            if (m_quoted) {
                out += '/';
                ++i;
                continue;
            }
            // A slash as the very last character is dropped.
            if (i + 1 >= n) break;
            char next = piece[i + 1];
            if (next == '/') {
                size_t cr = piece.find('\r', i);
                i = cr == std::string_view::npos ? n : cr;
                continue;
            }
            if (next == '*') {
                m_inBlock = true;
                i += 2;
                continue;
            }
            out.append(piece.data() + i, 2);
            i += 2;
        }
    }

private:
    bool m_quoted = false;
    bool m_inBlock = false;
};

// The statement text from `position` to the next CR, with the CR the splitter expects.
std::string_view StatementAt(std::string_view text, size_t position, size_t* end) {
    size_t cr = text.find('\r', position);
    *end = cr == std::string_view::npos ? text.size() : cr;
    return text.substr(position, *end - position + 1);
}

// A keyword found in the text starts a statement only when a separator follows it; checking that first
// keeps a long run of keyword-like words from being split over and over.
bool SeparatorFollows(std::string_view text, size_t position) {
    if (position >= text.size()) return false;
    char c = text[position];
    if (c == ' ' || c == '\t' || c == ';') return true;
    return c == '/' && (position + 1 >= text.size() || text[position + 1] != '/');
}

std::string LocationAt(std::string_view text, size_t position) {
    size_t lineStart = text.rfind('\n', position);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    return LocationFromTag(TagOf(text.substr(lineStart, position - lineStart)));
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

std::string ScriptLocation::Text() const {
    if (!m_head) return std::string();
    if (m_line < 0) return *m_head;
    char number[16];
    char* numberEnd = std::to_chars(number, number + sizeof(number), m_line).ptr;
    std::string text;
    text.reserve(m_head->size() + size_t(numberEnd - number) + 1);
    text.append(*m_head).append(number, numberEnd) += ')';
    return text;
}

void PrintTo(const ScriptLocation& location, std::ostream* out) { *out << location.Text(); }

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

// One file of the script being preprocessed. Its bytes are read twice, a line at a time, and never held as
// text whole: the first reading collects the DEFINE statements (every DEFINE of a file is known before any value
// is substituted, so a name may be used above its definition); the second hands the lines on with their values
// substituted. From the first line holding an INCLUDE on, though, the file's remaining lines are substituted
// whole into `held` before any file is included, so that an included file sees the defines as the whole
// including file left them.
struct CScriptParser::FileText {
    std::string path;
    CFile file;
    std::string bytes;
    const char* data = nullptr;
    size_t size = 0;
    // The second reading: the next byte and line, the comments' state, the line being completed.
    size_t position = 0;
    int lineNumber = 0;
    bool ended = false;
    CCommentStripper comments;
    std::string line;
    bool holding = false;
    std::string held;
    size_t heldSearched = 0;  // where the search for the next INCLUDE goes on
    size_t heldHanded = 0;    // the held text before this has been handed on
    // Line continuation over this file's final text, the text of the files it includes among it.
    bool quoted = false;
    bool continuing = false;  // after an "&": everything up to the next "$" is blanked
};

CScriptParser::~CScriptParser() = default;

// The next line of the file with its origin tag, "<path>|<n>$<line>" and CR LF, then one CR LF more at the end;
// false after that. The first reading refuses a NUL byte where it is.
bool CScriptParser::NextTaggedLine(FileText& file, int& lineNumber, size_t& position, bool& ended, bool firstReading) {
    std::string& tagged = m_tagged;
    if (position >= file.size) {
        if (ended) return false;
        ended = true;
        tagged.assign("\r\n");
        return true;
    }
    // Lines are read whole, however long: the total size is what bounds them.
    size_t left = file.size - position;
    const char* start = file.data + position;
    const void* lf = std::memchr(start, '\n', left);
    size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) + 1 : left;
    std::string_view line(start, length);
    position += length;
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    ++lineNumber;
    // Names and values travel as C strings to the file system and into the script log: a NUL would cut a name
    // short or leave the log unreadable, so a script holding one is refused where it is.
    if (firstReading && std::memchr(line.data(), '\0', line.size())) {
        ThrowUserError("ScriptParser : NUL byte in the script text at %s(%d)", file.path.c_str(), lineNumber);
    }
    char number[16];
    char* numberEnd = std::to_chars(number, number + sizeof(number), lineNumber).ptr;
    tagged.assign(file.path);
    tagged += '|';
    tagged.append(number, numberEnd);
    tagged += '$';
    tagged += line;
    tagged += "\r\n";
    return true;
}

// The next line of the file without its comments and DEFINE statements, into file.line; false at the end. A
// block comment joins the lines it spans into one.
bool CScriptParser::NextStrippedLine(FileText& file) {
    file.line.clear();
    while (NextTaggedLine(file, file.lineNumber, file.position, file.ended, false)) {
        file.comments.Strip(m_tagged, file.line);
        if (!file.line.empty() && file.line.back() == '\n') break;
    }
    if (file.line.empty()) return false;
    CollectDefines(file.line, false);
    return true;
}

void CScriptParser::OpenFile(const std::string& path) {
    auto opened = std::make_unique<FileText>();
    FileText& file = *opened;
    file.path = path;
    if (m_reader) {
        if (!m_reader(path, file.bytes)) ThrowUserError("ScriptParser : Unable to open file [%s]", path.c_str());
        file.data = file.bytes.data();
        file.size = file.bytes.size();
    } else {
        const bool pakFirst = IsPakFirst();
        SetPakFirst(m_pakFirstAtStart);
        const bool found = file.file.Open(path);
        SetPakFirst(pakFirst);
        if (!found) {
            ThrowUserError("ScriptParser : Unable to open file [%s]%s", path.c_str(), LeftOutArchivesNote().c_str());
        }
        file.data = reinterpret_cast<const char*>(file.file.Data());
        file.size = file.data ? file.file.Size() : 0;
    }
    m_textRead += file.size;
    if (m_textRead > m_maxTextSize) {
        ThrowUserError("ScriptParser : Script and INCLUDE files larger than %zu KB in all, at [%s]",
                       m_maxTextSize >> 10, path.c_str());
    }

    // The first reading: each line loses its comments, and the DEFINE statements of each line completed are
    // collected.
    CCommentStripper comments;
    std::string& stripped = m_line;
    stripped.clear();
    int lineNumber = 0;
    size_t position = 0;
    bool ended = false;
    while (NextTaggedLine(file, lineNumber, position, ended, true)) {
        comments.Strip(m_tagged, stripped);
        if (!stripped.empty() && stripped.back() == '\n') {
            CollectDefines(stripped, true);
            stripped.clear();
        }
    }
    // A block comment left open took the last line end: its line is collected as it stands.
    if (!stripped.empty()) CollectDefines(stripped, true);
    m_files.push_back(std::move(opened));
}

std::string CScriptParser::Preprocess(const std::string& path) {
    m_pakFirstAtStart = IsPakFirst();
    m_files.clear();
    m_final.clear();
    m_finalRead = m_finalSearched = 0;
    OpenFile(path);
    while (ProduceText()) {
    }
    std::string text = std::move(m_final);
    m_final.clear();
    return text;
}

// Every DEFINE statement of a line is blanked, and evaluated into the table when `evaluate` (the first reading).
// Statements end at a CR, which comes before the line feed of its line: a line holds its statements whole.
void CScriptParser::CollectDefines(std::string& text, bool evaluate) {
    static constexpr std::string_view kDefine = "DEFINE";
    size_t from = 0;
    while (true) {
        size_t position = text.find(kDefine, from);
        if (position == std::string::npos) break;
        size_t end = 0;
        // Only a DEFINE statement is consumed: a word such as "UNDEFINED" in a value stays intact.
        if (!SeparatorFollows(text, position + kDefine.size()) ||
            !SplitStatement(StatementAt(text, position, &end), m_key, m_value) || m_key != kDefine) {
            from = position + kDefine.size();
            continue;
        }
        size_t equals = m_value.find('=');
        std::string_view name = Trim(std::string_view(m_value).substr(0, equals));
        std::string_view expression =
            equals == std::string::npos ? std::string_view() : Trim(std::string_view(m_value).substr(equals + 1));
        if (evaluate && !name.empty()) {
            std::string result = Evaluate(expression);
            float number = 0.0f;
            ReadFloat(result, number);
            m_defines[std::string(name)] = number;
        }
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(position), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        from = end;
    }
}

// One line of a file's text with its value substituted when it begins with a defined name: the line rebuilt
// into `out` (the old line end stays behind it), or the line itself.
std::string_view CScriptParser::SubstituteLine(std::string_view line, std::string& out) {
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
    m_statement.assign(piece);
    m_statement += '\r';
    if (!SplitStatement(m_statement, m_key, m_value)) return line;
    bool substituted = false;
    std::string result = Evaluate(m_value, &substituted);
    if (!substituted) return line;
    out.clear();
    if (dollar != std::string_view::npos) out.append(body.substr(0, dollar + 1));
    out += m_key;
    out += ' ';
    out += result;
    out += ' ';
    if (piece.find('{') != std::string_view::npos) out += '{';
    if (piece.find(';') != std::string_view::npos) out += ';';
    out += "\r\n";
    out.append(ending);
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

// The first INCLUDE statement at or after `from`: its place, the end of its statement (its CR) and the file it
// names; npos when there is none.
size_t CScriptParser::FindInclude(std::string_view text, size_t from, size_t& end, std::string& path) {
    static constexpr std::string_view kInclude = "INCLUDE";
    while (true) {
        size_t position = text.find(kInclude, from);
        if (position == std::string_view::npos) return position;
        if (SeparatorFollows(text, position + kInclude.size()) &&
            SplitStatement(StatementAt(text, position, &end), m_key, path) && m_key == kInclude) {
            return position;
        }
        from = position + kInclude.size();
    }
}

// Hands on final text: line continuation runs over it for the file it comes from and for each file including
// that one, innermost first, as each file's continuation runs over the text of the files it includes.
void CScriptParser::EmitText(std::string_view text) {
    size_t at = m_final.size();
    m_final.append(text);
    char* const begin = m_final.data() + at;
    char* const end = m_final.data() + m_final.size();
    for (auto level = m_files.rbegin(); level != m_files.rend(); ++level) {
        FileText& file = **level;
        char* c = begin;
        while (c != end) {
            if (file.continuing) {
                char* dollar = static_cast<char*>(std::memchr(c, '$', static_cast<size_t>(end - c)));
                char* stop = dollar ? dollar + 1 : end;
                std::fill(c, stop, ' ');
                file.continuing = dollar == nullptr;
                c = stop;
                continue;
            }
            // Only quotes and ampersands matter: the next of each is found at once.
            if (!file.quoted) {
                char* quote = static_cast<char*>(std::memchr(c, '"', static_cast<size_t>(end - c)));
                char* ampersand = static_cast<char*>(std::memchr(c, '&', static_cast<size_t>((quote ? quote : end) - c)));
                if (ampersand) {
                    *ampersand = ' ';
                    file.continuing = true;
                    c = ampersand + 1;
                    continue;
                }
                if (!quote) break;
                file.quoted = true;
                c = quote + 1;
            } else {
                char* quote = static_cast<char*>(std::memchr(c, '"', static_cast<size_t>(end - c)));
                if (!quote) break;
                file.quoted = false;
                c = quote + 1;
            }
        }
    }
}

// One step of the preprocessor: a line of the innermost open file handed on, or a file included or finished;
// false once the script is done.
bool CScriptParser::ProduceText() {
    if (m_files.empty()) return false;
    FileText& file = *m_files.back();
    size_t end = 0;
    if (!file.holding) {
        if (!NextStrippedLine(file)) {
            m_files.pop_back();
            return true;
        }
        std::string_view line = SubstituteLine(file.line, m_line);
        if (FindInclude(line, 0, end, m_value) == std::string_view::npos) {
            EmitText(line);
            return true;
        }
        file.holding = true;
        file.held.assign(line);
        while (NextStrippedLine(file)) file.held.append(SubstituteLine(file.line, m_line));
    }
    size_t position = FindInclude(file.held, file.heldSearched, end, m_value);
    if (position == std::string::npos) {
        EmitText(std::string_view(file.held).substr(file.heldHanded));
        m_files.pop_back();
        return true;
    }
    const int depth = static_cast<int>(m_files.size()) - 1;
    if (depth + 1 > kMaxIncludeDepth) {
        ThrowUserError("ScriptParser : Too many nested INCLUDE files (more than %d) at %s [%s]", kMaxIncludeDepth,
                       LocationAt(file.held, position).c_str(), m_value.c_str());
    }
    // The INCLUDE statement is blanked and the included file's text follows on a line of its own.
    EmitText(std::string_view(file.held).substr(file.heldHanded, position - file.heldHanded));
    m_line.assign(end - position, ' ');
    m_line += "\r\n";
    EmitText(m_line);
    file.heldHanded = file.heldSearched = end;
    OpenFile(std::string(m_value));
    return true;
}

ScriptLocation CScriptParser::EventLocation(std::string_view line) {
    std::string_view tag = TagOf(line);
    size_t bar = tag.rfind('|');
    std::string_view number = bar == std::string_view::npos ? std::string_view() : tag.substr(bar + 1);
    int lineNumber = 0;
    auto [numberEnd, error] = std::from_chars(number.data(), number.data() + number.size(), lineNumber);
    if (number.empty() || error != std::errc() || numberEnd != number.data() + number.size() || lineNumber < 0 ||
        (number.size() > 1 && number[0] == '0'))
        return ScriptLocation(LocationFromTag(tag));
    // Lines come a file at a time: the file of the last location is the one to compare with.
    std::string_view path = tag.substr(0, bar);
    if (!m_locationHead || m_locationPath != path) {
        m_locationPath.assign(path);
        m_locationHead = std::make_shared<const std::string>(m_locationPath + "(");
    }
    return ScriptLocation(m_locationHead, lineNumber);
}

bool CScriptParser::NextLine(std::string& line) {
    size_t lf = m_final.find('\n', m_finalSearched);
    while (lf == std::string::npos) {
        // What was parsed goes before more text is made: the final text is never held whole.
        m_final.erase(0, m_finalRead);
        m_finalRead = 0;
        m_finalSearched = m_final.size();
        if (!ProduceText()) break;
        lf = m_final.find('\n', m_finalSearched);
    }
    if (m_finalRead >= m_final.size()) return false;
    size_t stop = lf == std::string::npos ? m_final.size() : lf;
    std::string_view body(m_final.data() + m_finalRead, stop - m_finalRead);
    m_finalRead = m_finalSearched = lf == std::string::npos ? m_final.size() : lf + 1;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    line.assign(body);
    line += '\r';
    return true;
}

void CScriptParser::Parse(const std::string& path) {
    m_pakFirstAtStart = IsPakFirst();
    m_files.clear();
    m_final.clear();
    m_finalRead = m_finalSearched = 0;
    OpenFile(path);
    ParseLines();
}

void CScriptParser::ParseText(std::string_view text) {
    m_files.clear();
    m_final.assign(text);
    m_finalRead = m_finalSearched = 0;
    ParseLines();
}

void CScriptParser::ParseLines() {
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
    m_final.clear();
    m_finalRead = m_finalSearched = 0;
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
                TimeBlock block;
                if (!ReadFloat(value, block.time)) {
                    ThrowUserError("ScriptParser : Invalid TIME value [%s] near %s", value.c_str(),
                                   LocationFromTag(TagOf(line)).c_str());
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
            event.location = EventLocation(line);
            ParseObjectBlock(event);
            block.events.push_back(std::move(event));
        } else if (key == "END" || key == "PARTEND") {
            ScriptEvent event;
            event.op = key == "END" ? EventOp::End : EventOp::PartEnd;
            event.location = EventLocation(line);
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
            child.location = EventLocation(line);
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
