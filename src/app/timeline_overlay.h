// The T overlay: the show's parts along the bottom of the screen, the current part's blocks, time and layers.
#pragma once

#include <string>
#include <vector>

class CBitmapFont;
class CRenderDevice;
class CTimeline;

struct OverlayRect {
    float left, top, right, bottom;  // pixels, y down
    unsigned int color;               // 0xAARRGGBB
};

struct OverlayText {
    int x, y;
    std::string text;
};

struct TimelineOverlay {
    std::vector<OverlayRect> rects;
    std::vector<OverlayText> texts;
};

// What the overlay shows for a screen of width x height with the timeline as it plays: a band of the parts
// (widths by length, the current one lit, a cursor at the time), above it the current part's own band with a
// tick per time block, then "Part N  T s" and the names of the layers alive, bottom first.
TimelineOverlay LayOutTimelineOverlay(const CTimeline& timeline, int width, int height, int lineHeight);

// Draws it over the picture with the device and the font, leaving the device's state as it was.
void DrawTimelineOverlay(CRenderDevice& device, CBitmapFont* font, const CTimeline& timeline);
