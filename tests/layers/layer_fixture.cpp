// Writes the small pictures the layer tests load, into the tests' working folder.
#include "layer_fixture.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "layers/layer_table.h"
#include "support/image_builder.h"

namespace {
// ctest runs each case in its own process, side by side in one folder: a picture is written under a
// private name and renamed into place, so no process ever reads one half written.
void WritePicture(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string privateName = name + "." + std::to_string(getpid());
    WriteBytes(privateName, bytes);
    std::rename(privateName.c_str(), name.c_str());
}
}  // namespace

void LayerTest::SetUpTestSuite() {
    RegisterFactories();
    WritePicture("pic.png", BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_RGB, 8}));
    WritePicture("pic_alpha.png", BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_GRAY, 8}));
    WritePicture("white.NoDither.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
}
