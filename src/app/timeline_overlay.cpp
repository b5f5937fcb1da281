// The T overlay: laid out in pixels from the timeline, then drawn as flat quads and font lines.
#include "app/timeline_overlay.h"

#include <algorithm>
#include <cstdio>

#include "app/play_progress.h"
#include "engine/layer.h"
#include "engine/part.h"
#include "engine/timeline.h"
#include "render/bitmap_font.h"
#include "render/device.h"

namespace {

// Turns the state of the timeline into a list of pixel rectangles and text lines, then draws that
// list over the picture. The layout does not touch the device: it stacks upwards from the bottom
// edge, first the band of parts, then the current part's ticks, then the heading and layer names.
// The drawing step takes the screen size, asks for the layout, draws the rectangles in list order
// with depth testing off, so later ones cover earlier ones, and restores the device before the
// font prints.
constexpr float kMargin = 8.0f;
constexpr float kBandHeight = 6.0f;
constexpr float kTickHeight = 10.0f;
constexpr float kGap = 4.0f;
// A part without an end in its script still gets a segment of this many seconds.
constexpr float kOpenPartSeconds = 10.0f;
constexpr unsigned int kPartColor = 0xC0404860;
constexpr unsigned int kCurrentPartColor = 0xE0A0B0F0;
constexpr unsigned int kBandColor = 0xC0303030;
constexpr unsigned int kTickColor = 0xFFF0D060;
constexpr unsigned int kCursorColor = 0xFFFFFFFF;

// The result is above zero even for an open part, which the divisions in the layout rely on. An
// open part counts as 10 seconds until 14 have been played, when it counts as 14 and the cursor
// stays at its right end.
float LengthOf(const CPart& part, float now) {
    float length = PartLength(part);
    if (length <= 0.0f) length = kOpenPartSeconds;
    // A part playing past its announced end (or an open part) stretches to the time reached.
    return std::max(length, now);
}

}  // namespace

TimelineOverlay LayOutTimelineOverlay(const CTimeline& timeline, int width, int height, int lineHeight) {
    TimelineOverlay overlay;
    const auto& parts = timeline.GetParts();
    const CPart* current = timeline.GetCurrentPart();
    if (parts.empty() || width <= 0 || height <= 0) return overlay;
    // A negative part time is drawn as 0, and with no current part the time is 0 too.
    const float now = current ? std::max(0.0f, timeline.GetPartTime()) : 0.0f;
    const float left = kMargin, right = static_cast<float>(width) - kMargin;
    // On a screen narrower than the two margins, right lies left of left; the minimum of 1 keeps
    // the segment widths positive.
    const float span = std::max(1.0f, right - left);

    // The parts, one segment each, a pixel apart.
    const float partsTop = static_cast<float>(height) - kMargin - kBandHeight;
    // The lengths are collected first because each segment's width needs the total of them all.
    std::vector<float> lengths;
    float total = 0.0f;
    for (const auto& part : parts) {
        // Only the current part is stretched by the time reached; the others keep their own
        // length.
        lengths.push_back(LengthOf(*part, part.get() == current ? now : 0.0f));
        total += lengths.back();
    }
    float x = left;
    for (size_t index = 0; index < parts.size(); ++index) {
        // With a width of 816 the span is 800, so parts of 30 and 10 seconds get 600 and 200
        // pixels and start at 8 and 608.
        const float segment = span * lengths[index] / total;
        const bool isCurrent = parts[index].get() == current;
        // The right edge gives up one pixel as the gap, and the maximum stops a segment thinner
        // than that from turning inside out.
        overlay.rects.push_back({x, partsTop, std::max(x, x + segment - 1.0f), partsTop + kBandHeight,
                                 isCurrent ? kCurrentPartColor : kPartColor});
        // The cursor sits at the played fraction of the segment: 12 of 30 seconds in a segment of
        // 600 pixels from 8 gives 248, drawn from 247 to 249.
        if (isCurrent)
            overlay.rects.push_back({x + segment * now / lengths[index] - 1.0f, partsTop - 2.0f,
                                     x + segment * now / lengths[index] + 1.0f, partsTop + kBandHeight + 2.0f,
                                     kCursorColor});
        // The step is the full segment without the pixel taken for the gap, so the gaps do not add
        // up to a drift.
        x += segment;
    }
    // Between parts, or before the first, the overlay is the band of parts alone, without cursor,
    // ticks or text.
    if (!current) return overlay;

    // The current part stretched over the width: a tick per time block, the cursor at the time.
    const float partLength = LengthOf(*current, now);
    // For a height of 600 the parts start at 586 and this band at 572, with its line from 576 to
    // 578.
    const float bandTop = partsTop - kGap - kTickHeight;
    overlay.rects.push_back({left, bandTop + kTickHeight / 2 - 1.0f, right, bandTop + kTickHeight / 2 + 1.0f, kBandColor});
    for (const TimeBlock& block : current->GetTimeBlocks()) {
        // Blocks with a negative time get no tick, while a block later than the part's length is
        // held at the right end by the minimum below.
        if (block.time < 0.0f) continue;
        const float at = left + span * std::min(block.time, partLength) / partLength;
        overlay.rects.push_back({at - 0.5f, bandTop, at + 0.5f, bandTop + kTickHeight, kTickColor});
    }
    const float cursor = left + span * now / partLength;
    overlay.rects.push_back({cursor - 1.0f, bandTop - 2.0f, cursor + 1.0f, bandTop + kTickHeight + 2.0f, kCursorColor});

    // The words above: the part and time, then the layers alive, the top of the stack highest.
    char heading[64];
    std::snprintf(heading, sizeof heading, "Part %d/%d  %.2f s", timeline.GetPartNumber(),
                  static_cast<int>(parts.size()), now);
    // Each text line is placed by moving y up one line height: with a band top of 572 and lines of
    // 14 the heading is at 554 and the first layer at 540.
    int y = static_cast<int>(bandTop - kGap) - lineHeight;
    overlay.texts.push_back({static_cast<int>(left), y, heading});
    for (const auto& layer : current->GetLayers()) {
        y -= lineHeight;
        // When the screen is too low for all layers, the later ones in the list are left out.
        if (y < 0) break;
        const std::string name = layer->GetName().empty() ? std::string("(") + layer->GetClassName() + ")"
                                                          : layer->GetName() + " (" + layer->GetClassName() + ")";
        overlay.texts.push_back({static_cast<int>(left), y, name});
    }
    return overlay;
}

void DrawTimelineOverlay(CRenderDevice& device, CBitmapFont* font, const CTimeline& timeline) {
    const CVideoMode* mode = device.GetSelectedMode();
    const int width = mode ? mode->width : device.GetWidth();
    const int height = mode ? mode->height : device.GetHeight();
    const int lineHeight = font ? font->GetHeight() + 2 : 12;
    const TimelineOverlay overlay = LayOutTimelineOverlay(timeline, width, height, lineHeight);

    // Everything changed here goes back afterwards: the next frame draws as if nothing had been drawn over.
    const DeviceState saved = device.GetState();
    // The matrices come back through PopMatrices; the other settings are restored one by one from
    // the copy taken above.
    device.PushMatrices();
    device.SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    device.EnableLighting(false);
    device.EnableZBuffer(false);
    device.EnableFog(false);
    device.SetCullMode(kCullNone);
    device.EnableAlphaBlend(true);
    device.SetSrcBlend(kBlendSrcAlpha);
    device.SetDestBlend(kBlendInvSrcAlpha);
    // With no texture and both operations passing on their first argument, the vertex colour alone
    // decides colour and opacity.
    device.SetTexture(0, nullptr);
    device.SetColorOp(0, kColorOpSelectArg1);
    device.SetColorArg1(0, kColorArgDiffuse);
    device.SetAlphaOp(0, kAlphaOpSelectArg1);
    device.SetAlphaArg1(0, kAlphaArgDiffuse);
    device.SetColorOp(1, kColorOpDisable);
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    for (const OverlayRect& rect : overlay.rects) {
        // Pixels become coordinates from -0.5 to 0.5 around the centre, with y turned upwards: a
        // left edge of 8 on a width of 800 gives -0.49.
        const float x0 = rect.left / w - 0.5f, x1 = rect.right / w - 0.5f;
        const float y0 = 0.5f - rect.top / h, y1 = 0.5f - rect.bottom / h;
        RenderVertex quad[4] = {};
        // The corners run right bottom, right top, left bottom, left top, the zigzag a strip needs
        // for two triangles to fill the rectangle.
        const float corners[4][2] = {{x1, y1}, {x1, y0}, {x0, y1}, {x0, y0}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0];
            quad[i].y = corners[i][1];
            quad[i].diffuse = rect.color;
        }
        device.Draw(kTriangleStrip, quad, 4);
    }
    device.PopMatrices();
    // Each setting changed above needs its counterpart here; one left out would carry over into
    // the next frame.
    device.SetTexture(0, saved.stages[0].texture);
    device.SetColorOp(0, saved.stages[0].colorOp);
    device.SetColorArg1(0, saved.stages[0].colorArg1);
    device.SetAlphaOp(0, saved.stages[0].alphaOp);
    device.SetAlphaArg1(0, saved.stages[0].alphaArg1);
    device.SetColorOp(1, saved.stages[1].colorOp);
    device.SetSrcBlend(saved.srcBlend);
    device.SetDestBlend(saved.destBlend);
    device.EnableAlphaBlend(saved.alphaBlend);
    device.SetCullMode(saved.cull);
    device.EnableFog(saved.fog);
    device.EnableZBuffer(saved.zBuffer);
    device.EnableLighting(saved.lighting);
    if (font) {
        // The text goes through "%s" because a layer name may itself contain a percent sign.
        // Without a font only the rectangles appear.
        for (const OverlayText& text : overlay.texts) font->Print(nullptr, text.x, text.y, "%s", text.text.c_str());
    }
}
