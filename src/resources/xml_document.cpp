// The XML tree's operations, the null objects and the writer.
#include "resources/xml_document.h"

#include <cstdio>

namespace AdvXMLParser {

namespace {

// The four characters XML counts as white space, whatever the locale; a no-break space is not one.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A space is written only once a further character follows and something precedes it, which trims
// both ends: "  a \n b " becomes "a b".
std::string Collapse(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (IsSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

const char* PredefinedValue(const std::string& name) {
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "apos") return "'";
    if (name == "quot") return "\"";
    return nullptr;
}

// The kinds that start on a line of their own when indented. Text and references do not, since a
// line break beside them would alter the content.
bool IsMarkup(const Node& node) {
    return node.Is(kElementNode) || node.Is(kCommentNode) || node.Is(kCDataNode) ||
           node.Is(kProcessingInstructionNode);
}

bool IsBlank(const std::string& text) {
    for (char c : text) {
        if (!IsSpace(c)) return false;
    }
    return true;
}

}  // namespace

// IsNull compares addresses, so only this one object is null; a copy of it or another element with
// an empty name is not.
Element& NullElement() {
    static Element element("");
    return element;
}

Attribute& NullAttribute() {
    static Attribute attribute("");
    return attribute;
}

// The name is kept for writing "&lt;" back, while GetValue gives the character itself.
Reference::Reference(const std::string& name) : Node(kReferenceNode, name) {
    const char* value = PredefinedValue(name);
    if (!value) throw InvalidRefException(name);
    m_value = value;
}

// The empty name is what tells Write to produce a numeric reference.
Reference::Reference(char character) : Node(kReferenceNode, "", std::string(1, character)) {}

// Deep copy: Clone is virtual, so each child keeps its own class.
ContainerNode::ContainerNode(const ContainerNode& other) : Node(other) {
    for (const auto& child : other.m_children) m_children.push_back(child->Clone());
}

Node* ContainerNode::FindNode(std::string_view name, int index, NodeKind kind) const {
    if (index < 0) return nullptr;
    for (const auto& child : m_children) {
        // The index drops only on a full match, because && stops earlier otherwise. With children
        // a, b, a, index 1 finds the third.
        if (child->GetKind() == kind && child->GetName() == name && index-- == 0) return child.get();
    }
    return nullptr;
}

// Recurses through nested containers in document order. Comments and processing instructions among
// the children contribute their text too; attributes are kept elsewhere and do not.
std::string ContainerNode::GetValue() const {
    std::string value;
    for (const auto& child : m_children) value += child->GetValue();
    return value;
}

// Takes ownership. The returned reference stays valid when the list grows, as only the pointers
// move.
Node& ContainerNode::AddNode(std::unique_ptr<Node> node) {
    m_children.push_back(std::move(node));
    return *m_children.back();
}

bool Attribute::IsNull() const { return this == &NullAttribute(); }

// An attribute's value lives in its children, where GetValue looks for it; the m_value inherited
// from Node is not consulted.
void Attribute::SetValue(const std::string& value) {
    if (IsNull()) return;
    m_children.clear();
    m_children.push_back(std::make_unique<Node>(kTextNode, "#text", value));
}

// On the null attribute the passed node is destroyed with the parameter.
Node& Attribute::AddNode(std::unique_ptr<Node> node) {
    if (IsNull()) return *this;
    return ContainerNode::AddNode(std::move(node));
}

Element::Element(const Element& other) : ContainerNode(other), m_preserveSpace(other.m_preserveSpace) {
    for (const auto& attribute : other.m_attributes) m_attributes.push_back(std::make_unique<Attribute>(*attribute));
}

bool Element::IsNull() const { return this == &NullElement(); }

// Since a miss gives the null element, which has no children, lookups can be chained and tested
// once at the end. The cast relies on kElementNode being used for Element objects alone.
Element& Element::FindChild(std::string_view name, int index) const {
    Node* node = FindNode(name, index, kElementNode);
    return node ? static_cast<Element&>(*node) : NullElement();
}

// A miss returns the null element whatever kind was asked for, so the result's kind must be
// checked before it is cast.
Node& Element::FindChild(std::string_view name, int index, NodeKind kind) const {
    Node* node = FindNode(name, index, kind);
    return node ? *node : NullElement();
}

Attribute& Element::FindAttribute(std::string_view name) const {
    for (const auto& attribute : m_attributes) {
        if (attribute->GetName() == name) return *attribute;
    }
    return NullAttribute();
}

Element& Element::AddElement(const std::string& name) {
    if (IsNull()) return *this;
    m_children.push_back(std::make_unique<Element>(name));
    return static_cast<Element&>(*m_children.back());
}

// An attribute already present is returned with its value untouched, so this adds no second one of
// the same name.
Attribute& Element::SetAttribute(const std::string& name) {
    if (IsNull()) return NullAttribute();
    Attribute& existing = FindAttribute(name);
    if (!existing.IsNull()) return existing;
    m_attributes.push_back(std::make_unique<Attribute>(name));
    return *m_attributes.back();
}

Attribute& Element::SetAttribute(const std::string& name, const std::string& value) {
    Attribute& attribute = SetAttribute(name);
    attribute.SetValue(value);
    // Keeps the flag GetText uses in step with the attribute; any value but "preserve" clears it.
    // Changing the value through the Attribute object does not update the flag.
    if (name == "xml:space") m_preserveSpace = value == "preserve";
    return attribute;
}

Node& Element::AddNode(std::unique_ptr<Node> node) {
    if (IsNull()) return *this;
    // Attributes go to their own list, not among the children. Names are not compared here; with
    // duplicates, FindAttribute returns the first.
    if (node->Is(kAttributeNode)) {
        m_attributes.emplace_back(static_cast<Attribute*>(node.release()));
        return *m_attributes.back();
    }
    return ContainerNode::AddNode(std::move(node));
}

// Collapsing happens after joining, so "a " followed by " b" from two children gives "a b". Only
// this element's flag counts, not those of nested elements.
std::string Element::GetText() const {
    std::string value = GetValue();
    return m_preserveSpace ? value : Collapse(value);
}

Document::Document(const Document& other)
    : ContainerNode(other), version(other.version), encoding(other.encoding), standalone(other.standalone) {
    if (other.documentType) documentType = std::make_unique<DocumentType>(*other.documentType);
}

std::unique_ptr<Document> Document::Create(const std::string& rootName) {
    auto document = std::make_unique<Document>();
    document->version = "1.0";
    document->AddNode(std::make_unique<Element>(rootName));
    return document;
}

// Comments and processing instructions may stand before the root, so the first child need not be
// it.
Element& Document::GetRoot() const {
    for (const auto& child : m_children) {
        if (child->Is(kElementNode)) return static_cast<Element&>(*child);
    }
    return NullElement();
}

// Searches the document's direct children, so a path starts with the root's own name.
Element& Document::FindChild(std::string_view name, int index) const {
    Node* node = FindNode(name, index, kElementNode);
    return node ? static_cast<Element&>(*node) : NullElement();
}

// Writing

void Writer::NewLine(int depth) {
    if (!m_indented) return;
    // a line break follows: a space before it would only grow on each rewrite
    while (!m_out.empty() && m_out.back() == ' ') m_out.pop_back();
    // Avoids a blank line when one was just ended, and an empty first line.
    if (!m_out.empty() && m_out.back() != '\n') m_out += '\n';
    // Depths 0 and 1 get no tab, depth 3 gets two.
    for (int level = 1; level < depth; ++level) m_out += '\t';
}

// Unlike Collapse, this keeps one space at either end, because the text may adjoin a reference or
// an inline element: "  a\n b " becomes " a b ".
void Writer::Escaped(std::string_view text, bool collapseSpace) {
    bool pendingSpace = false;
    for (char c : text) {
        if (collapseSpace && IsSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace) m_out += ' ';
        pendingSpace = false;
        switch (c) {
        case '<': m_out += "&lt;"; break;
        case '>': m_out += "&gt;"; break;
        case '&': m_out += "&amp;"; break;
        case '\'': m_out += "&apos;"; break;
        case '"': m_out += "&quot;"; break;
        default: m_out += c;
        }
    }
    if (pendingSpace) m_out += ' ';
}

// Text stays on the current line and is escaped. CDATA and comments are written raw, since escapes
// are not recognised inside them.
void Node::Write(Writer& writer, int depth) const {
    std::string& out = writer.Out();
    switch (m_kind) {
    case kTextNode: writer.Escaped(m_value, writer.IsIndented()); break;
    case kCDataNode:
        writer.NewLine(depth);
        out += "<![CDATA[" + m_value + "]]>";
        break;
    case kCommentNode:
        writer.NewLine(depth);
        out += "<!--" + m_value + "-->";
        break;
    default:
        // declarations of the internal subset
        writer.NewLine(depth);
        out += m_value;
        break;
    }
}

void Reference::Write(Writer& writer, int depth) const {
    if (!m_name.empty()) {
        writer.Out() += "&" + m_name + ";";
        return;
    }
    char code[16];
    // The cast prevents sign extension: the byte E9 gives "&#xE9;", not "&#xFFFFFFE9;".
    std::snprintf(code, sizeof(code), "&#x%X;", static_cast<unsigned char>(m_value.empty() ? 0 : m_value[0]));
    writer.Out() += code;
}

void ProcessingInstruction::Write(Writer& writer, int depth) const {
    writer.NewLine(depth);
    writer.Out() += "<?" + m_name + (m_value.empty() ? "" : " " + m_value) + "?>";
}

void Attribute::Write(Writer& writer, int depth) const {
    writer.Out() += " " + m_name + "=\"";
    // White space is kept as it is here, even in indented output.
    writer.Escaped(GetValue(), false);
    writer.Out() += "\"";
}

void Element::Write(Writer& writer, int depth) const {
    std::string& out = writer.Out();
    writer.NewLine(depth);
    out += "<" + m_name;
    for (const auto& attribute : m_attributes) attribute->Write(writer, depth);
    if (m_children.empty()) {
        out += "/>";
        return;
    }
    out += ">";
    // One markup child is enough to lay out the element over several lines. With only text and
    // references, both tags stay on one line, so no white space is added to the value.
    bool structured = false;
    for (const auto& child : m_children) structured = structured || IsMarkup(*child);
    for (const auto& child : m_children) {
        // white space between child elements only lays the file out
        if (writer.IsIndented() && structured && child->Is(kTextNode) && IsBlank(child->GetValue())) continue;
        child->Write(writer, depth + 1);
    }
    if (structured) writer.NewLine(depth);
    out += "</" + m_name + ">";
}

void DocumentType::Write(Writer& writer, int depth) const {
    std::string& out = writer.Out();
    writer.NewLine(depth);
    out += "<!DOCTYPE " + m_name;
    // A public identifier is followed by the system identifier, even an empty one; SYSTEM is used
    // only when there is no public one.
    if (!publicId.empty()) out += " PUBLIC \"" + publicId + "\" \"" + systemId + "\"";
    else if (!systemId.empty()) out += " SYSTEM \"" + systemId + "\"";
    if (!m_children.empty()) {
        out += " [";
        for (const auto& child : m_children) child->Write(writer, depth + 1);
        writer.NewLine(depth);
        out += "]";
    }
    out += ">";
}

void Document::Write(Writer& writer, int depth) const {
    std::string& out = writer.Out();
    out += "<?xml version=\"" + version + "\" encoding=\"" + encoding + "\"?>";
    if (writer.IsIndented()) out += '\n';
    if (documentType) documentType->Write(writer, depth + 1);
    for (const auto& child : m_children) child->Write(writer, depth + 1);
    if (writer.IsIndented() && !out.empty() && out.back() != '\n') out += '\n';
}

std::string Write(const Node& node, bool indented) {
    Writer writer(indented);
    // A document starts at 0 so that its children land on depth 1, the same unindented level a
    // single node gets.
    node.Write(writer, node.Is(kDocumentNode) ? 0 : 1);
    return writer.Out();
}

}  // namespace AdvXMLParser
