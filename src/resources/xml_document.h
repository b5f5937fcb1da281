// The XML document tree: documents, elements, attributes, text, references; the parser and the writer.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace AdvXMLParser {

// DOM node-type numbers; children are filtered by them.
enum NodeKind {
    kElementNode = 1,
    kAttributeNode = 2,
    kTextNode = 3,
    kCDataNode = 4,
    kReferenceNode = 5,
    kEntityDeclarationNode = 6,
    kProcessingInstructionNode = 7,
    kCommentNode = 8,
    kDocumentNode = 9,
    kDocumentTypeNode = 10,
    kNotationDeclarationNode = 12,
    kElementDeclarationNode = 13,
    kAttributeListDeclarationNode = 14,
    kParameterReferenceNode = 15,
};

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Documents whose elements nest deeper than this are refused with ParsingException code kTooDeepCode.
constexpr int kMaxElementDepth = 1000;
constexpr int kTooDeepCode = 24;

class ParsingException : public Exception {
public:
    ParsingException(int code, int line, int column)
        : Exception("XML syntax error " + std::to_string(code)), m_code(code), m_line(line), m_column(column) {}
    int GetCode() const { return m_code; }
    int GetLine() const { return m_line; }
    int GetColumn() const { return m_column; }

private:
    int m_code, m_line, m_column;
};

class InvalidRefException : public Exception {
public:
    explicit InvalidRefException(const std::string& name) : Exception("Invalid reference &" + name + ";") {}
};

class Writer;

class Node {
public:
    Node(NodeKind kind, std::string name, std::string value = {})
        : m_kind(kind), m_name(std::move(name)), m_value(std::move(value)) {}
    virtual ~Node() = default;

    NodeKind GetKind() const { return m_kind; }
    bool Is(NodeKind kind) const { return m_kind == kind; }
    const std::string& GetName() const { return m_name; }
    virtual std::string GetValue() const { return m_value; }
    virtual std::string GetText() const { return GetValue(); }
    void SetValue(std::string value) { m_value = std::move(value); }
    virtual std::unique_ptr<Node> Clone() const { return std::make_unique<Node>(*this); }
    virtual void Write(Writer& writer, int depth) const;
    Node(const Node&) = default;

protected:

    NodeKind m_kind;
    std::string m_name;
    std::string m_value;
};

// A character reference or one of the five predefined entities, standing for one character.
class Reference : public Node {
public:
    // Throws InvalidRefException unless name is lt, gt, amp, apos or quot.
    explicit Reference(const std::string& name);
    // A character reference (no name).
    explicit Reference(char character);
    std::unique_ptr<Node> Clone() const override { return std::make_unique<Reference>(*this); }
    void Write(Writer& writer, int depth) const override;
    Reference(const Reference&) = default;
};

class ProcessingInstruction : public Node {
public:
    ProcessingInstruction(std::string target, std::string data)
        : Node(kProcessingInstructionNode, std::move(target), std::move(data)) {}
    std::unique_ptr<Node> Clone() const override { return std::make_unique<ProcessingInstruction>(*this); }
    void Write(Writer& writer, int depth) const override;
    ProcessingInstruction(const ProcessingInstruction&) = default;
};

// Children kept in document order; owns them.
class ContainerNode : public Node {
public:
    using Node::Node;
    ContainerNode(const ContainerNode& other);
    const std::vector<std::unique_ptr<Node>>& GetChildren() const { return m_children; }
    // The index-th child (0-based) of that exact name and kind, or null.
    Node* FindNode(std::string_view name, int index, NodeKind kind) const;
    std::string GetValue() const override;  // the children's values concatenated
    virtual Node& AddNode(std::unique_ptr<Node> node);

protected:
    std::vector<std::unique_ptr<Node>> m_children;
};

class Attribute : public ContainerNode {
public:
    explicit Attribute(std::string name) : ContainerNode(kAttributeNode, std::move(name)) {}
    Attribute(const Attribute&) = default;
    bool IsNull() const;
    // Replaces the value by one text node; does nothing on the null attribute.
    void SetValue(const std::string& value);
    Node& AddNode(std::unique_ptr<Node> node) override;
    std::unique_ptr<Node> Clone() const override { return std::make_unique<Attribute>(*this); }
    void Write(Writer& writer, int depth) const override;
};

class Element : public ContainerNode {
public:
    explicit Element(std::string name) : ContainerNode(kElementNode, std::move(name)) {}
    Element(const Element& other);
    bool IsNull() const;

    // The index-th child element of that exact name, or the null element.
    Element& FindChild(std::string_view name, int index = 0) const;
    // Any kind of child; the null element when there is none.
    Node& FindChild(std::string_view name, int index, NodeKind kind) const;
    // The attribute of that exact name, or the null attribute.
    Attribute& FindAttribute(std::string_view name) const;
    const std::vector<std::unique_ptr<Attribute>>& GetAttributes() const { return m_attributes; }

    // Appended at the end; on the null element they do nothing and return the null objects.
    Element& AddElement(const std::string& name);
    Attribute& SetAttribute(const std::string& name);
    Attribute& SetAttribute(const std::string& name, const std::string& value);
    Node& AddNode(std::unique_ptr<Node> node) override;

    // Children's values; white space runs collapsed and trimmed unless xml:space="preserve".
    std::string GetText() const override;
    bool GetPreserveSpace() const { return m_preserveSpace; }
    void SetPreserveSpace(bool preserve) { m_preserveSpace = preserve; }

    std::unique_ptr<Node> Clone() const override { return std::make_unique<Element>(*this); }
    void Write(Writer& writer, int depth) const override;

private:
    std::vector<std::unique_ptr<Attribute>> m_attributes;
    bool m_preserveSpace = false;
};

// The document type declaration; its children are the internal subset's declarations.
class DocumentType : public ContainerNode {
public:
    explicit DocumentType(std::string name) : ContainerNode(kDocumentTypeNode, std::move(name)) {}
    DocumentType(const DocumentType&) = default;
    std::string publicId;
    std::string systemId;
    std::unique_ptr<Node> Clone() const override { return std::make_unique<DocumentType>(*this); }
    void Write(Writer& writer, int depth) const override;
};

class Document : public ContainerNode {
public:
    Document() : ContainerNode(kDocumentNode, "#document") {}
    Document(const Document& other);
    // A document with version "1.0" and one root element.
    static std::unique_ptr<Document> Create(const std::string& rootName);

    Element& GetRoot() const;
    Element& FindChild(std::string_view name, int index = 0) const;

    std::string version = "1.0";
    std::string encoding = "iso-8859-1";
    std::string standalone;
    std::unique_ptr<DocumentType> documentType;

    std::unique_ptr<Node> Clone() const override { return std::make_unique<Document>(*this); }
    void Write(Writer& writer, int depth) const override;
};

// Shared, never changed: what failed lookups return.
Element& NullElement();
Attribute& NullAttribute();

// Throws ParsingException; a zero byte ends the input early.
std::unique_ptr<Document> Parse(const char* buffer, size_t length);

class Writer {
public:
    explicit Writer(bool indented = true) : m_indented(indented) {}
    bool IsIndented() const { return m_indented; }
    std::string& Out() { return m_out; }
    void NewLine(int depth);
    void Escaped(std::string_view text, bool collapseSpace);

private:
    bool m_indented;
    std::string m_out;
};

// The document as text: indented (one element per line) or compact.
std::string Write(const Node& node, bool indented = true);

}  // namespace AdvXMLParser
