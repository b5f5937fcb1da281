// The player's configuration: DefaultConfig.xml, the command-line switches and kyrel.config.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resources/xml_document.h"

struct Configuration {
    std::string fileName;  // as loaded: DefaultConfig.xml, or the name --config gave in its folder
    // DefaultConfig.xml
    std::string windowClass = "Kyrel";
    std::string windowName;  // title of the main window and of every dialog
    int width = 640;
    int height = 480;
    std::vector<std::string> searchPaths;  // FileSystem/Search Path, in document order
    bool winampHide = false;
    int startupId = 0;  // 0 skinned window (SimpleStartup), 1 image window (SimpleStartup2)
    bool debugEnable = false;
    std::string scriptName;
    std::string defaultFont;
    std::string renderer = "gl";  // Renderer/Module: "gl" or "gles"

    // Switches searched as substrings of what remains of the command line.
    bool videoOut = false;
    bool classicDialog = false;
    bool noVSync = false;
    bool textureCompression = false;  // "DXTC"
    bool anisotropic = false;         // "Anisotropic": linear filtering becomes anisotropic
    bool noSound = false;
    bool noVideoModeFilter = false;  // "NoVMFilter"
    bool lowQuality = false;         // "LQ"
    bool writeFileList = false;      // "gfl"
    bool traceExceptions = false;    // "TraceEx"
    // Honoured only when Debug/Enable is "True".
    bool logFile = false;
    bool logWindow = false;
    bool timeGraph = false;  // "tg"
    bool usageStats = false;  // "us"

    // The parsed DefaultConfig.xml, for the startup windows' own elements.
    std::shared_ptr<AdvXMLParser::Document> document;
};

// Opens fileName through the file system and reads every key; ThrowError "Unable to open [%s]" or
// "Syntax error at line(%i), column(%i)". Search paths are listed, not added: see AddConfiguredSearchPaths.
Configuration LoadConfiguration(const std::string& fileName = "DefaultConfig.xml");
// Sets the switch fields from the command line left after the GNU-style options were taken off.
void ReadCommandLineSwitches(Configuration& configuration, std::string_view commandLine);
// Adds the configuration's search paths to the file system, in order.
void AddConfiguredSearchPaths(const Configuration& configuration);

// --config FILE: makes the file's folder the working folder and returns the name to load from there.
// ThrowError "Unable to open [%s]" when the folder cannot be entered.
std::string EnterConfigurationFolder(const std::string& configPath);

// kyrel.config: the user's last video choice.
struct VideoConfig {
    int resolution = 0;  // 0 640x480, 1 800x600, 2 1024x768
    int pixelDepth = 0;  // 0 16 bits, 1 32 bits
    int fullScreen = 1;
};
// Defaults when the file is missing, unreadable or malformed.
VideoConfig ReadVideoConfig(const char* fileName = "kyrel.config");
// False when the file cannot be written (callers ignore it).
bool WriteVideoConfig(const VideoConfig& config, const char* fileName = "kyrel.config");
// Width and height selected by a Resolution value; 32 or 16 bits by a PixelDepth value.
void VideoConfigSize(int resolution, int& width, int& height);
int VideoConfigBits(int pixelDepth);
