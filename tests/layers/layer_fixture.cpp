// Writes the small pictures the layer tests load, into the tests' working folder.
#include "layer_fixture.h"

#include <png.h>

#include "app/register_factories.h"
#include "support/image_builder.h"

void LayerTest::SetUpTestSuite() {
    RegisterFactories();
    WriteBytes("pic.png", BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_RGB, 8}));
    WriteBytes("pic_alpha.png", BuildPng(16, 16, PngLayout{PNG_COLOR_TYPE_GRAY, 8}));
    WriteBytes("white.NoDither.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
    WriteBytes("white.jpg", BuildJpeg(8, 8, std::vector<unsigned char>(8 * 8 * 3, 255)));
}
