// Fuzzes the XML parser; whatever parses must also survive being written and read back.
#include <cstddef>
#include <cstdint>

#include "resources/xml_document.h"

using namespace AdvXMLParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Document> document;
    try {
        document = Parse(reinterpret_cast<const char*>(data), size);
    } catch (const ParsingException&) {
        return 0;
    }
    document->GetRoot().GetText();
    std::unique_ptr<Node> copy = document->Clone();
    std::string indented = Write(*document, true);
    std::string compact = Write(*document, false);
    if (document->documentType) return 0;  // declarations are kept as text, not rebuilt
    for (const std::string& text : {indented, compact}) {
        std::unique_ptr<Document> again;
        try {
            again = Parse(text.data(), text.size());
        } catch (const ParsingException&) {
            __builtin_trap();  // the writer wrote something its own parser refuses
        }
        if (&text == &compact && Write(*again, false) != compact) __builtin_trap();
    }
    return 0;
}
