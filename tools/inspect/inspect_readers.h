// The table of readers kyrel-inspect chooses from by file extension.
#pragma once

#include <string>
#include <vector>

struct InspectRequest {
    std::string path;
    std::string dumpPath;  // --dump OUT: where a reader that can dump writes its output, or empty
    int frame = 0;          // --frame N: the scene frame a scene dump shows
    std::string camera;     // --camera NAME: the camera a scene dump looks through (the first one when empty)
};

// Prints what the file holds to standard output; on failure prints the player's message to standard
// error and returns 1.
using InspectFunction = int (*)(const InspectRequest& request);

struct InspectReader {
    const char* extension;  // lower case, with the dot: ".png"
    const char* description;
    InspectFunction inspect;
};

// Each reader_*.cpp registers its readers with a static InspectRegistrar.
std::vector<InspectReader>& InspectReaders();
struct InspectRegistrar {
    InspectRegistrar(std::initializer_list<InspectReader> readers);
};

// Prints a message to standard error and returns 1.
int InspectFailure(const std::string& message);
