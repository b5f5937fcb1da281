// The non-validating XML parser: 7-bit characters, line and column counting, numbered syntax errors.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "resources/xml_document.h"

namespace AdvXMLParser {

namespace {

// Builds a Document tree from a byte buffer by recursive descent. Parse hands the buffer to a
// Parser, and ParseDocument walks the prolog, the root element and what may follow it. The parsing
// methods share one cursor, which moves forward in Get alone, so line and column stay in step with
// it; new nodes go to the container passed in. Most methods for a construct expect their caller to
// have recognised its opening characters already. Errors leave through Fail as a ParsingException
// carrying the current position, which is why an offending character is usually consumed before
// Fail is called.
enum ErrorCode {
    kUnexpectedEnd = 1,
    kCharacterNotAllowed = 2,
    kNameExpected = 3,
    kEqualsExpected = 4,
    kLessThanInValue = 5,
    kSemicolonExpected = 6,
    kBadHexDigit = 7,
    kBadDecimalDigit = 8,
    kUnknownEntity = 9,
    kQuoteExpected = 10,
    kEndTagMismatch = 11,
    kTagEndExpected = 12,
    kBadComment = 13,
    kBadInstruction = 14,
    kCDataEndInText = 15,
    kDuplicateAttribute = 16,
    kVersionExpected = 17,
    kBadDeclarationEnd = 18,
    kBadDocumentType = 19,
    kBadMarkupDeclaration = 20,
    kRootExpected = 21,
    kReservedTarget = 22,
    kBadMarkup = 23,
    kTooDeep = kTooDeepCode,
    kAfterRoot = 43,
};

// Deeper documents are refused rather than risking the stack.
constexpr int kMaxDepth = kMaxElementDepth;

// Takes an int so that the -1 from Peek at the end of input is simply not a space; loops over Peek
// stop there without a separate end test.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Control characters other than tab and line breaks are refused, as is everything from 128 up; 127
// itself passes.
bool IsAllowed(int c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 127); }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNameStart(int c) { return IsLetter(c) || c == '_' || c == ':'; }
bool IsNameChar(int c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '-'; }
int HexValue(int c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The duplicate check of one element's attributes. A few are compared one by one; past that, an open-addressed
// table keeps the check linear in the number of attributes and within one small flat array (a node-based set
// costs an allocation and a cache miss per name). A slot holds 32 bits of the name's hash and the index + 1 of the
// attribute that has it; names are compared only when those bits agree.
class AttributeNames {
public:
    // Holds a reference to the element's live attribute list, not a copy. After each successful
    // Add the caller must append that attribute before calling Add again, because the table refers
    // to attributes by position.
    explicit AttributeNames(const std::vector<std::unique_ptr<Attribute>>& attributes) : m_attributes(attributes) {}

    // False when an earlier attribute has this name; else the name is taken by the attribute about to be added.
    bool Add(std::string_view name) {
        size_t count = m_attributes.size();
        // The first 16 attributes are checked by plain comparison and leave no slots behind; the
        // 17th, arriving with count 16, is the first to need the table.
        if (count < kDirectCompare) {
            for (const auto& attribute : m_attributes) {
                if (attribute->GetName() == name) return false;
            }
            return true;
        }
        // Keeps the table at most half full, so the probe below is sure to meet an empty slot and
        // end. With 64 slots, count 31 still fits (32 * 2 = 64), while count 32 gives 66 and
        // doubles the table.
        if ((count + 1) * 2 > m_slots.size()) Grow();
        uint32_t hash = Hash(name);
        // Linear probing; the mask wraps the slot number round, which works because the table size
        // is a power of two.
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            Slot& entry = m_slots[slot];
            if (entry.index == 0) {
                // The new attribute will land at position count, so count + 1 is stored and 0
                // stays free to mean empty.
                entry = {hash, static_cast<uint32_t>(count + 1)};
                return true;
            }
            if (entry.hash == hash && m_attributes[entry.index - 1]->GetName() == name) return false;
        }
    }

private:
    static constexpr size_t kDirectCompare = 16;
    struct Slot {
        uint32_t hash = 0;
        uint32_t index = 0;  // 0: empty
    };

    static uint32_t Hash(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>()(name)); }

    // Doubles the table; the slots move by their stored hash, without touching the names again.
    void Grow() {
        // On the first growth the earlier attributes have no slots yet, so all of them are hashed
        // and placed here.
        if (m_slots.empty()) {
            m_slots.resize(64);
            m_mask = m_slots.size() - 1;
            for (size_t index = 0; index < m_attributes.size(); ++index)
                Place({Hash(m_attributes[index]->GetName()), static_cast<uint32_t>(index + 1)});
            return;
        }
        // After the swap, old holds the former entries and m_slots the empty larger table. The
        // mask must be updated before placing, since each entry's home slot depends on it.
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.index != 0) Place(entry);
        }
    }

    // Makes no duplicate check: the entries are known to differ. It relies on a free slot
    // existing, or the search would not end.
    void Place(const Slot& entry) {
        size_t slot = entry.hash & m_mask;
        while (m_slots[slot].index != 0) slot = (slot + 1) & m_mask;
        m_slots[slot] = entry;
    }

    const std::vector<std::unique_ptr<Attribute>>& m_attributes;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

class Parser {
public:
    // The buffer is not copied and must outlive the parser. Input stops at the first zero byte
    // within length, or at length if there is none.
    Parser(const char* buffer, size_t length) : m_p(reinterpret_cast<const unsigned char*>(buffer)) {
        const void* zero = std::memchr(buffer, 0, length);
        m_end = zero ? static_cast<const unsigned char*>(zero) : m_p + length;
    }

    std::unique_ptr<Document> ParseDocument();

private:
    [[noreturn]] void Fail(int code) const { throw ParsingException(code, m_line, m_column); }

    bool AtEnd() const { return m_p >= m_end; }
    // The next character with a carriage return read as a line feed; -1 at the end.
    int Peek() const {
        if (AtEnd()) return -1;
        return *m_p == '\r' ? '\n' : *m_p;
    }
    int Get() {
        if (AtEnd()) Fail(kUnexpectedEnd);
        int c = *m_p++;
        if (c == '\r') {
            // A carriage return and line feed pair is consumed as one line break, so it advances
            // the line count once and yields a single '\n'.
            if (!AtEnd() && *m_p == '\n') ++m_p;
            c = '\n';
        }
        if (c == '\n') {
            ++m_line;
            m_column = 0;
        } else {
            ++m_column;
        }
        return c;
    }
    // A character of text: must be 7-bit printable, tab or a line break.
    int GetChar() {
        // The character is consumed before the test, so the reported position includes it.
        int c = Get();
        if (!IsAllowed(c)) Fail(kCharacterNotAllowed);
        return c;
    }
    bool LooksAt(const char* text) const {
        size_t length = std::strlen(text);
        // The length test comes first so that the comparison can't read beyond the end of the
        // input.
        return size_t(m_end - m_p) >= length && std::memcmp(m_p, text, length) == 0;
    }
    bool Accept(const char* text) {
        if (!LooksAt(text)) return false;
        // Goes through Get instead of moving the pointer, to keep the column right.
        for (size_t i = std::strlen(text); i > 0; --i) Get();
        return true;
    }
    // Input that is already exhausted reports kUnexpectedEnd; otherwise a mismatch consumes one
    // character and reports the caller's code.
    void Expect(const char* text, int code) {
        if (AtEnd()) Fail(kUnexpectedEnd);
        if (!Accept(text)) {
            Get();
            Fail(code);
        }
    }
    // The result tells callers whether there was any white space, for places where the grammar
    // demands a separator.
    bool SkipSpace() {
        bool skipped = false;
        while (IsSpace(Peek())) {
            Get();
            skipped = true;
        }
        return skipped;
    }
    // The code is used when the first character can't start a name. Later characters that don't
    // fit just end the name and are left for the caller.
    std::string Name(int code) {
        if (AtEnd()) Fail(kUnexpectedEnd);
        if (!IsNameStart(Peek())) {
            Get();
            Fail(code);
        }
        std::string name;
        while (IsNameChar(Peek())) name += static_cast<char>(Get());
        return name;
    }
    std::string Quoted(int code);

    void XmlDeclaration(Document& document);
    void Misc(ContainerNode& parent);
    bool MiscItem(ContainerNode& parent);
    void DocumentTypeDeclaration(Document& document);
    void Element(ContainerNode& parent, int depth);
    // The class keyword is needed because inside Parser the plain name Element means the method.
    void Attributes(class Element& element);
    void Content(class Element& element, int depth);
    std::unique_ptr<Node> ReferenceNode();
    void Comment(ContainerNode& parent);
    void Instruction(ContainerNode& parent);
    void CData(ContainerNode& parent);

    const unsigned char* m_p;
    const unsigned char* m_end;
    int m_line = 1;
    int m_column = 1;
};

std::string Parser::Quoted(int code) {
    if (AtEnd()) Fail(kUnexpectedEnd);
    int quote = Get();
    if (quote != '"' && quote != '\'') Fail(code);
    std::string value;
    // The other kind of quote may appear inside, and references are kept as written. A missing
    // closing quote ends in kUnexpectedEnd from GetChar.
    for (int c = GetChar(); c != quote; c = GetChar()) value += static_cast<char>(c);
    return value;
}

std::unique_ptr<Document> Parser::ParseDocument() {
    auto document = std::make_unique<Document>();
    // The sixth character tells the declaration from an instruction whose target merely begins
    // with xml, such as "<?xml-stylesheet", which is left to Misc. The size test guards the read
    // of m_p[5].
    if (LooksAt("<?xml") && m_end - m_p > 5 && (IsSpace(m_p[5]) || m_p[5] == '?')) XmlDeclaration(*document);
    Misc(*document);
    if (LooksAt("<!DOCTYPE")) {
        DocumentTypeDeclaration(*document);
        Misc(*document);
    }
    // Empty input, or a prolog with nothing after it, reports a missing root rather than an
    // unexpected end.
    if (AtEnd()) Fail(kRootExpected);
    if (Peek() != '<') {
        Get();
        Fail(kRootExpected);
    }
    Element(*document, 1);
    Misc(*document);
    // Misc has taken white space, comments and instructions, so whatever remains, a second root
    // element included, is an error.
    if (!AtEnd()) {
        Get();
        Fail(kAfterRoot);
    }
    return document;
}

void Parser::XmlDeclaration(Document& document) {
    Accept("<?xml");
    SkipSpace();
    if (!Accept("version")) Fail(kVersionExpected);
    SkipSpace();
    Expect("=", kVersionExpected);
    SkipSpace();
    document.version = Quoted(kVersionExpected);
    // Each optional part needs white space before it. In version="1.0"encoding="x" the encoding is
    // not tried, and the final Expect fails with kBadDeclarationEnd.
    bool spaced = SkipSpace();
    if (spaced && Accept("encoding")) {
        SkipSpace();
        Expect("=", kBadDeclarationEnd);
        SkipSpace();
        std::string encoding = Quoted(kBadDeclarationEnd);
        if (encoding.empty() || !IsLetter(encoding[0])) Fail(kBadDeclarationEnd);
        for (char c : encoding) {
            if (!IsLetter(c) && !IsDigit(c) && c != '.' && c != '_' && c != '-') Fail(kBadDeclarationEnd);
        }
        // The encoding is recorded without changing how the bytes are read.
        document.encoding = encoding;
        spaced = SkipSpace();
    }
    if (spaced && Accept("standalone")) {
        SkipSpace();
        Expect("=", kBadDeclarationEnd);
        SkipSpace();
        document.standalone = Quoted(kBadDeclarationEnd);
        if (document.standalone != "yes" && document.standalone != "no") Fail(kBadDeclarationEnd);
        SkipSpace();
    }
    Expect("?>", kBadDeclarationEnd);
}

void Parser::Misc(ContainerNode& parent) {
    while (MiscItem(parent)) {
    }
}

// Handles one item and returns true if it consumed something. A run of white space counts as an
// item but adds no node.
bool Parser::MiscItem(ContainerNode& parent) {
    if (SkipSpace()) return true;
    if (LooksAt("<!--")) {
        Comment(parent);
        return true;
    }
    if (LooksAt("<?")) {
        Instruction(parent);
        return true;
    }
    return false;
}

void Parser::Comment(ContainerNode& parent) {
    Accept("<!--");
    std::string text;
    for (;;) {
        // A double hyphen must be the end of the comment: both "<!--a--b-->" and "<!--a--->" fail
        // with kBadComment.
        if (Accept("--")) {
            if (AtEnd()) Fail(kUnexpectedEnd);
            if (Get() != '>') Fail(kBadComment);
            break;
        }
        text += static_cast<char>(GetChar());
    }
    parent.AddNode(std::make_unique<Node>(kCommentNode, "#comment", text));
}

void Parser::Instruction(ContainerNode& parent) {
    Accept("<?");
    std::string target = Name(kBadInstruction);
    // Setting bit 32 lower-cases a letter, so "XML" and "Xml" are refused too. A declaration that
    // isn't at the very start of the input also ends up here.
    if (target.size() == 3 && (target[0] | 32) == 'x' && (target[1] | 32) == 'm' && (target[2] | 32) == 'l')
        Fail(kReservedTarget);
    std::string data;
    if (!Accept("?>")) {
        if (AtEnd()) Fail(kUnexpectedEnd);
        // Unless the instruction closes right after its target, white space must follow; it is
        // dropped from the data.
        if (!IsSpace(Get())) Fail(kBadInstruction);
        SkipSpace();
        while (!Accept("?>")) data += static_cast<char>(GetChar());
    }
    parent.AddNode(std::make_unique<ProcessingInstruction>(target, data));
}

void Parser::CData(ContainerNode& parent) {
    Accept("<![CDATA[");
    std::string text;
    while (!Accept("]]>")) text += static_cast<char>(GetChar());
    parent.AddNode(std::make_unique<Node>(kCDataNode, "#cdata-section", text));
}

void Parser::DocumentTypeDeclaration(Document& document) {
    Accept("<!DOCTYPE");
    if (!SkipSpace()) {
        Get();
        Fail(kBadDocumentType);
    }
    auto type = std::make_unique<DocumentType>(Name(kBadDocumentType));
    SkipSpace();
    if (Accept("SYSTEM")) {
        SkipSpace();
        type->systemId = Quoted(kBadDocumentType);
    } else if (Accept("PUBLIC")) {
        SkipSpace();
        type->publicId = Quoted(kBadDocumentType);
        for (char c : type->publicId) {
            // strchr would also match its string's terminating zero, but Quoted can't return a
            // zero character.
            if (!IsLetter(c) && !IsDigit(c) && !std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c)) Fail(kBadDocumentType);
        }
        SkipSpace();
        type->systemId = Quoted(kBadDocumentType);
    }
    SkipSpace();
    // The bracketed declarations become child nodes in source order; they are stored as text and
    // not applied to the document.
    if (Accept("[")) {
        for (;;) {
            if (MiscItem(*type)) continue;
            if (Accept("]")) break;
            if (AtEnd()) Fail(kUnexpectedEnd);
            if (Peek() == '%') {
                Get();
                std::string name = Name(kBadMarkupDeclaration);
                Expect(";", kBadMarkupDeclaration);
                type->AddNode(std::make_unique<Node>(kParameterReferenceNode, name, "%" + name + ";"));
                continue;
            }
            static const struct {
                const char* opener;
                NodeKind kind;
            } kDeclarations[] = {{"<!ELEMENT", kElementDeclarationNode},
                                 {"<!ATTLIST", kAttributeListDeclarationNode},
                                 {"<!ENTITY", kEntityDeclarationNode},
                                 {"<!NOTATION", kNotationDeclarationNode}};
            bool matched = false;
            for (const auto& declaration : kDeclarations) {
                if (!LooksAt(declaration.opener)) continue;
                matched = true;
                std::string text;
                for (const char* c = declaration.opener; *c; ++c) text += static_cast<char>(Get());
                if (!IsSpace(Peek())) {
                    Get();
                    Fail(kBadMarkupDeclaration);
                }
                SkipSpace();
                // White space around the percent sign and before the name shrinks to one space: an
                // ENTITY declaration with several spaces on both sides of "% a" is stored with "%
                // a" after a single space.
                if (declaration.kind == kEntityDeclarationNode && Accept("%")) {
                    text += " %";
                    SkipSpace();
                }
                std::string name = Name(kBadMarkupDeclaration);
                text += " " + name;
                // the rest up to the closing ">", quoted literals whole
                for (;;) {
                    // Quoted literals get their own loop so that a '>' inside one doesn't end the
                    // declaration.
                    int c = GetChar();
                    if (c == '>') break;
                    text += static_cast<char>(c);
                    if (c == '"' || c == '\'') {
                        for (int inner = GetChar(); inner != c; inner = GetChar()) text += static_cast<char>(inner);
                        text += static_cast<char>(c);
                    }
                }
                type->AddNode(std::make_unique<Node>(declaration.kind, name, text + ">"));
                break;
            }
            if (!matched) {
                Get();
                Fail(kBadMarkupDeclaration);
            }
        }
        SkipSpace();
    }
    Expect(">", kBadDocumentType);
    // The document receives the type only after its closing '>' was read; on an earlier failure
    // the local pointer frees it.
    document.documentType = std::move(type);
}

void Parser::Element(ContainerNode& parent, int depth) {
    // The root has depth 1 and each nested element adds one. The test precedes any further
    // recursion, which bounds the stack used.
    if (depth > kMaxDepth) Fail(kTooDeep);
    Get();  // "<"
    auto element = std::make_unique<class Element>(Name(kNameExpected));
    // The reference is taken before ownership moves to the parent; the object itself stays in
    // place, so it remains valid while its attributes and content are filled in.
    class Element& current = *element;
    parent.AddNode(std::move(element));
    Attributes(current);
    if (Accept("/>")) return;
    Expect(">", kTagEndExpected);
    Content(current, depth);
}

void Parser::Attributes(class Element& element) {
    AttributeNames names(element.GetAttributes());
    for (;;) {
        // Attributes must be separated: a="1"b="2" fails with kNameExpected at the b.
        bool spaced = SkipSpace();
        if (AtEnd()) Fail(kUnexpectedEnd);
        if (Peek() == '/' || Peek() == '>') return;
        if (!spaced) {
            Get();
            Fail(kNameExpected);
        }
        std::string name = Name(kNameExpected);
        // Add expects this attribute to reach the element before the next name is checked; the
        // AddNode at the end of the loop body does that.
        if (!names.Add(name)) Fail(kDuplicateAttribute);
        SkipSpace();
        Expect("=", kEqualsExpected);
        SkipSpace();
        if (AtEnd()) Fail(kUnexpectedEnd);
        int quote = Get();
        if (quote != '"' && quote != '\'') Fail(kQuoteExpected);
        auto attribute = std::make_unique<Attribute>(name);
        std::string text;
        // The value becomes a sequence of text and reference nodes: x&amp;y gives text "x", a
        // reference, then text "y". An empty value adds no nodes.
        for (;;) {
            int c = Peek();
            if (c == -1) Fail(kUnexpectedEnd);
            if (c == quote) {
                Get();
                break;
            }
            if (c == '&') {
                if (!text.empty()) attribute->AddNode(std::make_unique<Node>(kTextNode, "#text", text));
                text.clear();
                attribute->AddNode(ReferenceNode());
                continue;
            }
            c = GetChar();
            if (c == '<') Fail(kLessThanInValue);
            text += static_cast<char>(c);
        }
        if (!text.empty()) attribute->AddNode(std::make_unique<Node>(kTextNode, "#text", text));
        // Read after the last piece of text was added, so the whole value is compared; any value
        // other than "preserve" turns the setting off.
        if (name == "xml:space") element.SetPreserveSpace(attribute->GetValue() == "preserve");
        element.AddNode(std::move(attribute));
    }
}

std::unique_ptr<Node> Parser::ReferenceNode() {
    Get();  // "&"
    if (Peek() == '#') {
        Get();
        bool hex = Peek() == 'x';
        if (hex) Get();
        unsigned value = 0;
        bool digits = false;
        for (;;) {
            int c = Peek();
            if (c == ';' || c == -1) break;
            int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
            if (digit < 0) {
                Get();
                // Once a digit was read, a stray letter is a bad digit but other characters mean a
                // missing semicolon: "&#12z" against "&#12 ". Before the first digit, anything
                // unsuitable is a bad digit.
                if (IsLetter(c) || IsDigit(c) || !digits) Fail(hex ? kBadHexDigit : kBadDecimalDigit);
                Fail(kSemicolonExpected);
            }
            Get();
            // For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65, the letter A. The mask keeps
            // long digit runs from overflowing the multiplication.
            value = ((value * (hex ? 16 : 10)) + unsigned(digit)) & 0xffffff;
            digits = true;
        }
        if (AtEnd()) Fail(kUnexpectedEnd);
        // Reached for "&#;" and "&#x;", where the semicolon came before any digit.
        if (!digits) {
            Get();
            Fail(hex ? kBadHexDigit : kBadDecimalDigit);
        }
        Get();  // ";"
        int character = value & 0xff;
        // A numeric reference can't bring in a character that plain text may not hold, so "&#0;"
        // is refused.
        if (!IsAllowed(character)) Fail(kCharacterNotAllowed);
        return std::make_unique<Reference>(static_cast<char>(character));
    }
    if (AtEnd()) Fail(kUnexpectedEnd);
    // A bare ampersand, as in "a & b", is reported as a missing semicolon.
    if (!IsNameStart(Peek())) {
        Get();
        Fail(kSemicolonExpected);
    }
    std::string name = Name(kSemicolonExpected);
    if (AtEnd()) Fail(kUnexpectedEnd);
    if (Peek() != ';') {
        Get();
        Fail(kSemicolonExpected);
    }
    Get();
    // Turns the constructor's exception for a name it rejects into a parsing error with a
    // position, so callers see one exception type.
    try {
        return std::make_unique<Reference>(name);
    } catch (const InvalidRefException&) {
        Fail(kUnknownEntity);
    }
}

void Parser::Content(class Element& element, int depth) {
    std::string text;
    // Must run before any markup or reference node is added, or the text would land after it. An
    // empty run adds no node.
    auto flush = [&]() {
        if (!text.empty()) element.AddNode(std::make_unique<Node>(kTextNode, "#text", text));
        text.clear();
    };
    for (;;) {
        if (AtEnd()) Fail(kUnexpectedEnd);
        int c = Peek();
        if (c == '<') {
            flush();
            // The end tag is tried first, and the comment and CDATA openers before the bare "<!",
            // which is a prefix of both and would otherwise reject them.
            if (Accept("</")) {
                std::string name = Name(kNameExpected);
                if (name != element.GetName()) Fail(kEndTagMismatch);
                SkipSpace();
                Expect(">", kTagEndExpected);
                return;
            }
            if (LooksAt("<!--")) Comment(element);
            else if (LooksAt("<![CDATA[")) CData(element);
            else if (LooksAt("<?")) Instruction(element);
            else if (LooksAt("<!")) {
                Get();
                Get();
                Fail(kBadMarkup);
            } else Element(element, depth + 1);
        } else if (c == '&') {
            flush();
            element.AddNode(ReferenceNode());
        } else {
            // The sequence "]]>" may not appear in ordinary text; a lone ']' or "]]" is kept.
            if (c == ']' && LooksAt("]]>")) {
                Get();
                Fail(kCDataEndInText);
            }
            text += static_cast<char>(GetChar());
        }
    }
}

}  // namespace

std::unique_ptr<Document> Parse(const char* buffer, size_t length) {
    // A null buffer is treated as empty text, so it fails with kRootExpected like any empty input.
    if (!buffer) length = 0;
    Parser parser(buffer ? buffer : "", length);
    return parser.ParseDocument();
}

}  // namespace AdvXMLParser
