// The XML parser's character rules, error positions, references, text rules, look-ups and the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/xml_document.h"

using namespace AdvXMLParser;

namespace {

// The length goes with the pointer, so a zero byte inside the text reaches the parser instead of
// cutting the text short here.
std::unique_ptr<Document> ParseText(const std::string& text) { return Parse(text.data(), text.size()); }

struct Failure {
    int code, line, column;
};

// A text that parses yields {0, 0, 0}, which no expected failure uses, so a missing error shows up
// as a mismatch. Exceptions of other types are not caught here and fail the test.
Failure ParseFailure(const std::string& text) {
    try {
        ParseText(text);
    } catch (const ParsingException& error) {
        return {error.GetCode(), error.GetLine(), error.GetColumn()};
    }
    return {0, 0, 0};
}

}  // namespace

TEST(XmlParser, ErrorsAndWhereTheyStop) {
    const struct {
        std::string text;
        int code, line, column;
    } kCases[] = {
        {"<a>\n\x01xy</a>", 2, 2, 1},
        {"<a>\nxy\x01</a>", 2, 2, 3},
        {"<a>\r\nxy\x01</a>", 2, 2, 3},  // CR LF counts as one line break
        {"<a>\rxy\x01</a>", 2, 2, 3},
        {"xy\x01", 21, 1, 2},
        {"<a>x\x01</a>", 2, 1, 6},
        {"<a>caf\xe9</a>", 2, 1, 8},
        {"<a>&nbsp;</a>", 9, 1, 10},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", 9, 1, 37},
        {"<a>&#x4G;</a>", 7, 1, 9},
        {"<a>&#4a;</a>", 8, 1, 8},
        {"<a>&#65 </a>", 6, 1, 9},
        {"<a>&#1;</a>", 2, 1, 8},
        {"<a b=\"x<y\"/>", 5, 1, 9},
        {"<a b=\"xy", 1, 1, 9},
        {"<a>x]]>y</a>", 15, 1, 6},
        {"<a/><b/>", 43, 1, 6},
        {"<a>text", 1, 1, 8},
        {"<a></b>", 11, 1, 7},
        {"<?xml encoding=\"x\"?><a/>", 17, 1, 7},
        {"<?xml version=\"1.0\"<a/>", 18, 1, 21},
        {"<a b=\"1\" b=\"2\"/>", 16, 1, 11},
        {"<a><!-- x -- y --></a>", 13, 1, 14},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.text);
        Failure failure = ParseFailure(testCase.text);
        EXPECT_EQ(failure.code, testCase.code);
        EXPECT_EQ(failure.line, testCase.line);
        EXPECT_EQ(failure.column, testCase.column);
    }
}

// Elements with many attributes keep every name in order and still find a repeated one, early or late.
TEST(XmlParser, ManyAttributesAreKeptAndRepeatsFound) {
    // repeatOf is the number of an attribute to write a second time at the end, or -1 for none.
    // element(3, 0) gives n0, n1 and n2 with their numbers as values, then a second n0.
    auto element = [](int count, int repeatOf) {
        std::string text = "<a";
        for (int i = 0; i < count; ++i) text += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
        if (repeatOf >= 0) text += " n" + std::to_string(repeatOf) + "='again'";
        return text + "/>";
    };
    for (int count : {3, 16, 17, 100, 5000}) {
        SCOPED_TRACE(count);
        auto document = ParseText(element(count, -1));
        const auto& attributes = document->GetRoot().GetAttributes();
        ASSERT_EQ(attributes.size(), size_t(count));
        EXPECT_EQ(attributes.back()->GetName(), "n" + std::to_string(count - 1));
        EXPECT_EQ(document->GetRoot().FindAttribute("n2").GetValue(), "2");
        // The repeated name matches the first, a middle and the last attribute; for a count of 3
        // these are n0, n1 and n2.
        for (int repeatOf : {0, count / 2, count - 1}) {
            SCOPED_TRACE(repeatOf);
            std::string text = element(count, repeatOf);
            Failure failure = ParseFailure(text);
            EXPECT_EQ(failure.code, 16);
            EXPECT_EQ(failure.column, int(text.size()) - 9);  // just after the repeated name
        }
    }
}

TEST(XmlParser, AcceptsEndingsAndTheDocumentTypeDeclaration) {
    // What each text must give: the root, the declaration's fields, and what the document holds around the root.
    const struct {
        // A std::string keeps the zero byte inside the last text: 4 bytes of root, the zero and 7
        // bytes after it make the 12 given to its constructor.
        std::string text;
        std::string encoding, standalone;
        std::vector<NodeKind> documentChildren;
    } kCases[] = {
        {"<a/>", "iso-8859-1", "", {kElementNode}},
        {"<a/>\n", "iso-8859-1", "", {kElementNode}},
        {"<?xml version=\"1.0\"?>\n<!-- c --><a/><?pi data?>\n", "iso-8859-1", "",
         {kCommentNode, kElementNode, kProcessingInstructionNode}},
        {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>", "UTF-8", "yes", {kElementNode}},
        {std::string("<a/>\0garbage", 12), "iso-8859-1", "", {kElementNode}},  // a zero byte ends the input
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        auto document = ParseText(c.text);
        EXPECT_EQ(document->GetRoot().GetName(), "a");
        EXPECT_TRUE(document->GetRoot().GetChildren().empty());
        EXPECT_TRUE(document->GetRoot().GetAttributes().empty());
        EXPECT_EQ(document->version, "1.0");
        EXPECT_EQ(document->encoding, c.encoding);
        EXPECT_EQ(document->standalone, c.standalone);
        EXPECT_EQ(document->documentType, nullptr);
        // Comparing the whole list checks number and order too: line breaks around the root must
        // not leave text nodes in the document.
        std::vector<NodeKind> kinds;
        for (const auto& child : document->GetChildren()) kinds.push_back(child->GetKind());
        EXPECT_EQ(kinds, c.documentChildren);
    }

    // The declaration keeps its name, identifiers and the internal subset's declarations in order; the root
    // after it is read as usual.
    auto typed = ParseText("<!DOCTYPE a PUBLIC \"-//x//y\" \"a.dtd\" [\n<!ELEMENT a (#PCDATA|b)*>\n"
                           "<!ATTLIST a id ID #REQUIRED kind (x|y) \"x\">\n<!ENTITY % p SYSTEM \"p.ent\">\n"
                           "<!NOTATION n PUBLIC \"n\">%p;]>\n<a id=\"1\"/>");
    ASSERT_NE(typed->documentType, nullptr);
    EXPECT_EQ(typed->documentType->GetName(), "a");
    EXPECT_EQ(typed->documentType->publicId, "-//x//y");
    EXPECT_EQ(typed->documentType->systemId, "a.dtd");
    std::vector<NodeKind> declarations;
    for (const auto& child : typed->documentType->GetChildren()) declarations.push_back(child->GetKind());
    // %p; stays in the list as a reference node and is not replaced by what the entity names.
    EXPECT_EQ(declarations, (std::vector<NodeKind>{kElementDeclarationNode, kAttributeListDeclarationNode,
                                                   kEntityDeclarationNode, kNotationDeclarationNode,
                                                   kParameterReferenceNode}));
    EXPECT_EQ(typed->GetRoot().GetName(), "a");
    // The attribute list gives kind the default x, yet the root holds only the id written in its
    // tag: declared defaults are not filled in.
    ASSERT_EQ(typed->GetRoot().GetAttributes().size(), 1u);
    EXPECT_EQ(typed->GetRoot().FindAttribute("id").GetValue(), "1");
}

TEST(XmlParser, ReferencesBecomeCharacters) {
    EXPECT_EQ(ParseText("<a>A&#65;B</a>")->GetRoot().GetText(), "AAB");
    // Character number 321 comes out as its low byte: 321 - 256 = 65, which is A.
    EXPECT_EQ(ParseText("<a>&#321;&#x42;&lt;&amp;&quot;</a>")->GetRoot().GetText(), "AB<&\"");
    EXPECT_EQ(ParseText("<a v='&apos;&#x3e;x'/>")->GetRoot().FindAttribute("v").GetValue(), "'>x");
}

TEST(XmlParser, ElementTextFoldsWhiteSpaceUnlessPreserved) {
    EXPECT_EQ(ParseText("<a>  a \n\t b  </a>")->GetRoot().GetText(), "a b");
    EXPECT_EQ(ParseText("<a xml:space=\"preserve\">  a \n\t b  </a>")->GetRoot().GetText(), "  a \n\t b  ");
    auto nested = ParseText("<a xml:space=\"preserve\"><b> x  y </b></a>");
    EXPECT_EQ(nested->GetRoot().FindChild("b").GetText(), "x y");  // not inherited
    EXPECT_EQ(ParseText("<a xml:space=\"default\"> x  y </a>")->GetRoot().GetText(), "x y");
}

TEST(XmlTree, LookupsAndNullObjects) {
    auto document = ParseText("<r><Search Path=\"1\"/><Other/><Search Path=\"2\"/><Search Path=\"3\"/></r>");
    const Element& root = document->GetRoot();
    // The index counts from 0 and only among children of that name, so Other is passed over and
    // index 1 is the element with Path 2.
    EXPECT_EQ(root.FindChild("Search", 1).FindAttribute("Path").GetValue(), "2");
    EXPECT_TRUE(root.FindChild("Search", 3).IsNull());
    EXPECT_TRUE(root.FindChild("search").IsNull());  // names are case-sensitive
    // A failed look-up still returns an element that can be used: look-ups on it give further null
    // objects and empty values, and adding a child to it gives a null object.
    Element& missing = root.FindChild("Missing");
    EXPECT_TRUE(missing.FindAttribute("x").IsNull());
    EXPECT_EQ(missing.FindAttribute("x").GetValue(), "");
    EXPECT_TRUE(missing.AddElement("child").IsNull());
    missing.SetAttribute("x", "y");
    EXPECT_TRUE(NullElement().GetAttributes().empty());
    EXPECT_TRUE(NullAttribute().GetChildren().empty());
    EXPECT_THROW(Reference("nbsp"), InvalidRefException);
}

TEST(XmlWriter, EscapesAndIndents) {
    auto document = Document::Create("Kyrel");
    Element& video = document->GetRoot().AddElement("VideoConfig");
    video.SetAttribute("Resolution", "1");
    video.SetAttribute("Note", "a<b\"c");
    // SetAttribute on a name already present returns that attribute instead of adding a second, so
    // the output has one Resolution, with the value 2 and still ahead of Note.
    video.SetAttribute("Resolution").SetValue("2");
    Element& text = document->GetRoot().AddElement("Text");
    // The two spaces tell the modes apart: indented output folds them to one, the other mode keeps
    // both.
    text.AddNode(std::make_unique<Node>(kTextNode, "#text", "x &  y"));
    text.AddNode(std::make_unique<Reference>('\t'));
    EXPECT_EQ(Write(*document),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Kyrel>\n\t<VideoConfig Resolution=\"2\" "
              "Note=\"a&lt;b&quot;c\"/>\n\t<Text>x &amp; y&#x9;</Text>\n</Kyrel>\n");
    EXPECT_EQ(Write(*document, false),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><Kyrel><VideoConfig Resolution=\"2\" "
              "Note=\"a&lt;b&quot;c\"/><Text>x &amp;  y&#x9;</Text></Kyrel>");
}

TEST(XmlWriter, OutputReadsBackToTheSameTree) {
    const char* text =
        "<?xml version=\"1.0\"?>\n<!-- shown first -->\n<Config a=\"1 &amp; 2\">\n  <Window Name=\"It&apos;s\"/>\n"
        "  <Notes>one <b>two</b> three</Notes><![CDATA[<raw>]]><?target some data?>\n</Config>\n";
    auto document = ParseText(text);
    for (bool indented : {true, false}) {
        std::string written = Write(*document, indented);
        auto again = ParseText(written);
        // The trees are not compared node by node. Writing the parsed output again must give the
        // same text, and the values below are checked against the source.
        EXPECT_EQ(Write(*again, indented), written);
        EXPECT_EQ(again->GetRoot().FindAttribute("a").GetValue(), "1 & 2");
        EXPECT_EQ(again->GetRoot().FindChild("Notes").GetText(), "one two three");
        EXPECT_EQ(again->GetRoot().FindChild("Window").FindAttribute("Name").GetValue(), "It's");
    }
}

TEST(XmlParser, RefusesVeryDeepNesting) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    EXPECT_THROW(ParseText(deep), ParsingException);
}
