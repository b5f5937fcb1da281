// The module's font from the system typeface: found through fontconfig, rendered with FreeType.
#pragma once

#include "render/atlas_font.h"

class CRenderDevice;

// Renders characters 32..126 of the typeface at a pixel height into an atlas of the given size, left to right
// with one empty pixel between them and a new row when a character does not fit. False when the typeface
// cannot be found or loaded.
bool RenderFontAtlas(const char* typeface, int pixelHeight, int styleFlags, int atlasWidth, int atlasHeight,
                     FontAtlasImage& atlas);

// The font the module's CreateFont returns: "Arial", 10 points, plain. Without a typeface or an atlas
// it prints nothing.
CAtlasFont* CreateSystemFont(CRenderDevice* device, const char* fileName);
