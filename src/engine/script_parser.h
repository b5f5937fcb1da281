// Reads a show script and the files it includes, preprocesses the text and parses it into a timeline.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTimeline;
class CPart;
class ScriptLocation;
struct ScriptEvent;
struct TimeBlock;

class CScriptParser {
public:
    explicit CScriptParser(CTimeline* timeline);
    ~CScriptParser();

    // Fills the timeline's parts and flags; bad scripts raise user errors.
    void Parse(const std::string& path);

    const std::map<std::string, float>& GetDefines() const { return m_defines; }

    // Deeper INCLUDE chains are refused: a file that includes itself would never end.
    static constexpr int kMaxIncludeDepth = 32;
    // Files included over and over (each including the next twice) could otherwise grow without bound:
    // the script and its included files may read at most this much text in all.
    static constexpr size_t kMaxTextSize = size_t{64} << 20;
    void SetMaxTextSize(size_t bytes) { m_maxTextSize = bytes; }
    // CREATE, UPDATE and DELETE blocks nest at most this deep (a scene modifier inside a layer is 2).
    static constexpr int kMaxBlockDepth = 64;

    // Where script files come from: the engine's file system unless a reader is given (tests, fuzzing).
    using FileReader = std::function<bool(const std::string& path, std::string& bytes)>;
    void SetFileReader(FileReader reader) { m_reader = std::move(reader); }

    // The statement splitter: true when the line holds a key followed by a separator.
    static bool SplitStatement(std::string_view line, std::string& key, std::string& value);

    // The text a script file becomes before parsing (reading, comments, DEFINE, INCLUDE, continuation).
    // Parse reads the same text line by line as it is made, without holding it whole.
    std::string Preprocess(const std::string& path);

    // Evaluates a DEFINE expression or value; `substituted` tells whether it began with a defined name.
    std::string Evaluate(std::string_view value, bool* substituted = nullptr);

    // Parses already preprocessed text into the timeline.
    void ParseText(std::string_view text);

private:
    enum class Operator { AddAssign, SubAssign, MulAssign, DivAssign, Add, Sub, Mul, Div };
    struct OperatorEntry {
        const char* text;
        Operator op;
    };
    // One file being preprocessed, and the files that include it below it (defined with the preprocessor).
    struct FileText;

    float ApplyOperator(const std::string& name, const OperatorEntry& entry, float rightHand);

    // The preprocessor, a line at a time: the script file is opened, then each step hands on the next piece of
    // the final text until none is left.
    void OpenFile(const std::string& path);
    bool ProduceText();
    bool NextTaggedLine(FileText& file, int& lineNumber, size_t& position, bool& ended, bool firstReading);
    bool NextStrippedLine(FileText& file);
    void CollectDefines(std::string& text, bool evaluate);
    std::string_view SubstituteLine(std::string_view line, std::string& out);
    size_t FindInclude(std::string_view text, size_t from, size_t& end, std::string& path);
    void EmitText(std::string_view text);

    // Line-by-line parsing over the final text.
    bool NextLine(std::string& line);
    // The location of an event from its line's origin tag.
    ScriptLocation EventLocation(std::string_view line);
    void ParseLines();
    void ParsePart(CPart* part);
    void ParseTimeBlock(CPart* part, TimeBlock& block);
    void ParseObjectBlock(ScriptEvent& event);

    CTimeline* m_timeline;
    std::map<std::string, float> m_defines;
    std::vector<OperatorEntry> m_operators;
    FileReader m_reader;
    size_t m_textRead = 0;
    size_t m_maxTextSize = kMaxTextSize;
    // Included files are looked for as at the start of parsing, whatever SEARCHPAK_FIRST the script sets.
    bool m_pakFirstAtStart = false;

    // The files being preprocessed, the script first; the final text made and not yet parsed.
    std::vector<std::unique_ptr<FileText>> m_files;
    std::string m_final;
    size_t m_finalRead = 0;
    size_t m_finalSearched = 0;
    // Scratch space kept between lines.
    std::string m_key;
    std::string m_value;
    std::string m_line;
    std::string m_statement;
    std::string m_tagged;
    // The file of the last event location made, and the "<path>(" its locations share.
    std::string m_locationPath;
    std::shared_ptr<const std::string> m_locationHead;
};

// "<path>(<n>)" from a line's origin tag, or "<path>(N/A)" when the tag has no line number.
std::string LocationFromTag(std::string_view tag);
