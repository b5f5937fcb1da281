// Reads DefaultConfig.xml, the command-line switches and kyrel.config.
#include "app/configuration.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "base/error.h"
#include "resources/file.h"
#include "resources/xml_document.h"

using namespace AdvXMLParser;

namespace {

// "%d" conversion: empty or non-numeric text reads as 0.
int ReadInteger(const std::string& text) {
    int value = 0;
    // sscanf stops at the first character that does not fit, so "640px" reads as 640. Comparing
    // with 1 covers both kinds of failure, no match (0) and end of input.
    return std::sscanf(text.c_str(), "%d", &value) == 1 ? value : 0;
}

// There is no test for a missing attribute or element: callers chain this straight onto FindChild
// and count on the lookups returning an object even when nothing was found.
std::string AttributeText(const Element& element, const char* name) { return element.FindAttribute(name).GetValue(); }

// A case-sensitive substring test, so short words such as "us" or "tg" also match inside longer
// ones.
bool Has(std::string_view commandLine, std::string_view word) { return commandLine.find(word) != std::string_view::npos; }

}  // namespace

// An unreadable file, a syntax error or an unknown render module ends in ThrowError, so a returned
// Configuration comes from a file that parsed.
Configuration LoadConfiguration(const std::string& fileName) {
    Configuration configuration;
    std::shared_ptr<Document> document;
    {
        // The file lives only in this block, while the document is declared outside it and goes on
        // to be read below.
        CFile file;
        if (!file.Open(fileName)) ThrowError("Unable to open [%s]", fileName.c_str());
        try {
            document = Parse(reinterpret_cast<const char*>(file.Data()), file.Size());
        } catch (const ParsingException& error) {
            // Too deep nesting arrives as a parsing error like the others, but its message also
            // needs the limit and the file name.
            if (error.GetCode() == kTooDeepCode) {
                ThrowError("Syntax error at line(%i), column(%i): elements nest more than %d deep in [%s]",
                           error.GetLine(), error.GetColumn(), kMaxElementDepth, fileName.c_str());
            }
            ThrowError("Syntax error at line(%i), column(%i)", error.GetLine(), error.GetColumn());
        }
    }
    configuration.fileName = fileName;
    // Shares ownership with the caller's configuration, so the parsed tree outlives this function.
    configuration.document = document;
    const Element& root = document->GetRoot();

    const Element& window = root.FindChild("Window");
    // Without a Window element the four fields keep their defaults. With one, a width or height
    // that is not a number becomes 0.
    if (!window.IsNull()) {
        configuration.windowClass = AttributeText(window, "Class");
        configuration.windowName = AttributeText(window, "Name");
        configuration.width = ReadInteger(AttributeText(window, "Width"));
        configuration.height = ReadInteger(AttributeText(window, "Height"));
    }

    const Element& fileSystem = root.FindChild("FileSystem");
    for (const auto& child : fileSystem.GetChildren()) {
        // Children may be nodes of other kinds, so the node type is tested before the cast to
        // Element below. Paths are kept in document order.
        if (child->Is(kElementNode) && child->GetName() == "Search")
            configuration.searchPaths.push_back(AttributeText(static_cast<const Element&>(*child), "Path"));
    }

    // Only the exact text "True" switches this on; "true" or "1" count as off, and Debug's Enable
    // is read the same way.
    configuration.winampHide = AttributeText(root.FindChild("Winamp"), "Hide") == "True";
    configuration.startupId = ReadInteger(AttributeText(root.FindChild("Startup"), "ID"));
    configuration.debugEnable = AttributeText(root.FindChild("Debug"), "Enable") == "True";
    configuration.scriptName = AttributeText(root.FindChild("Script"), "Name");
    configuration.defaultFont = AttributeText(root.FindChild("DefaultFont"), "Name");
    const Element& renderer = root.FindChild("Renderer");
    // Leaving the element out keeps the default renderer, but once present it must name gl or gles
    // exactly.
    if (!renderer.IsNull()) {
        configuration.renderer = AttributeText(renderer, "Module");
        if (configuration.renderer != "gl" && configuration.renderer != "gles")
            ThrowError("Unknown render module [%s] in %s (gl or gles)", configuration.renderer.c_str(), fileName.c_str());
    }
    return configuration;
}

// Call it after LoadConfiguration, because debugEnable is read here. Each switch is assigned
// either way, so a second call replaces the results of the first.
void ReadCommandLineSwitches(Configuration& configuration, std::string_view commandLine) {
    configuration.videoOut = Has(commandLine, "VideoOut");
    configuration.classicDialog = Has(commandLine, "ClassicDlg");
    configuration.noVSync = Has(commandLine, "NoVSync");
    configuration.textureCompression = Has(commandLine, "DXTC");
    configuration.anisotropic = Has(commandLine, "Anisotropic");
    configuration.noSound = Has(commandLine, "NoSound");
    configuration.noVideoModeFilter = Has(commandLine, "NoVMFilter");
    configuration.lowQuality = Has(commandLine, "LQ");
    configuration.writeFileList = Has(commandLine, "gfl");
    configuration.traceExceptions = Has(commandLine, "TraceEx");
    // The four switches below count only if the configuration file enabled debugging; otherwise
    // they stay false even when given.
    bool debug = configuration.debugEnable;
    configuration.timeGraph = debug && Has(commandLine, "tg");
    configuration.logWindow = debug && Has(commandLine, "LogWindow");
    configuration.usageStats = debug && Has(commandLine, "us");
    configuration.logFile = debug && Has(commandLine, "LogFile");
}

void AddConfiguredSearchPaths(const Configuration& configuration) {
    for (const std::string& path : configuration.searchPaths) AddSearchPath(path);
}

// For "/a/b/show.xml" it enters "/a/b" and returns "show.xml". The result is relative to the new
// working folder, as is each relative path used afterwards. A bare name changes nothing.
std::string EnterConfigurationFolder(const std::string& configPath) {
    size_t slash = configPath.find_last_of('/');
    if (slash == std::string::npos) return configPath;
    // For a file directly under the root the part before the slash is empty, and chdir would fail
    // on it.
    std::string folder = slash == 0 ? "/" : configPath.substr(0, slash);
    if (chdir(folder.c_str()) != 0) ThrowError("Unable to open [%s]", configPath.c_str());
    return configPath.substr(slash + 1);
}

// Unlike LoadConfiguration it never reports a bad file: one that cannot be read or parsed yields
// the defaults.
VideoConfig ReadVideoConfig(const char* fileName) {
    VideoConfig config;
    std::string bytes;
    if (!ReadRegularFile(fileName, bytes)) return config;
    std::unique_ptr<Document> document;
    try {
        document = Parse(bytes.data(), bytes.size());
    } catch (const Exception&) {
        return config;
    }
    const Element& video = document->GetRoot().FindChild("VideoConfig");
    // Once the file parses, all three defaults are replaced, and text that is not a number gives
    // 0, which stands for 640x480 and 16 bits in the functions below.
    config.resolution = ReadInteger(AttributeText(video, "Resolution"));
    config.pixelDepth = ReadInteger(AttributeText(video, "PixelDepth"));
    config.fullScreen = ReadInteger(AttributeText(video, "FullScreen"));
    return config;
}

// Writes the element and attribute names that ReadVideoConfig looks up, so both must change
// together.
bool WriteVideoConfig(const VideoConfig& config, const char* fileName) {
    auto document = Document::Create("Kyrel");
    document->encoding = "iso-8859-1";
    Element& video = document->GetRoot().AddElement("VideoConfig");
    video.SetAttribute("Resolution", std::to_string(config.resolution));
    video.SetAttribute("PixelDepth", std::to_string(config.pixelDepth));
    video.SetAttribute("FullScreen", std::to_string(config.fullScreen));
    // The text is built before the file is opened, because opening with trunc empties the old
    // contents.
    std::string text = Write(*document);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // A write error may show up only when the buffer is flushed, so the stream is tested after
    // that.
    return static_cast<bool>(out.flush());
}

// The resolution is an index, not a size in pixels; 0 and unknown values give 640x480, so both
// outputs are set in every case.
void VideoConfigSize(int resolution, int& width, int& height) {
    switch (resolution) {
    case 1: width = 800, height = 600; break;
    case 2: width = 1024, height = 768; break;
    default: width = 640, height = 480; break;
    }
}

int VideoConfigBits(int pixelDepth) { return pixelDepth == 1 ? 32 : 16; }
