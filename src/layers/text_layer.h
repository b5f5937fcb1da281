// The text layer ("TextLayer"): one line from a glyph-grid font picture, plain, jittered, blurred in or typed out.
#pragma once

#include <string>
#include <vector>

#include "base/audio_layer.h"
#include "layers/envelope_layer.h"
#include "layers/layer_common.h"
#include "layers/start_end_placement.h"

class CTexture;

// The font picture's grid: 16 cells of 32 x 32 texels per row in a picture taken as 512 x 512.
struct GlyphCell {
    float left, top, right, bottom;
};
// Cell of character code k (m = k - 33); false for codes below 33, which have no cell in the font.
bool GlyphCellOf(unsigned char code, GlyphCell* cell);
// The cell of "~", drawn as the typing cursor.
constexpr int kCursorCell = 93;

class CTextLayer : public CEnvelopeLayer {
public:
    explicit CTextLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawText(); }
    void DrawFalling() override { DrawText(); }
    void DrawStable() override { DrawText(); }

    // Longest Text the layer accepts: every character is a draw per frame.
    static constexpr size_t kMaxTextLength = kMaxElements;

private:
    using TextFunction = void (CTextLayer::*)(int alpha);
    enum class Placing { Start, Plain, End };

    void SelectTextFunction();
    void CheckTextLength();
    void LoadTypingSound();

    void DrawText();
    void TextPlain(int alpha);
    void TextJittered(int alpha);
    void TextBlurred(int alpha);
    void TextTyped(int alpha);

    // The glyph quad placed for the first character's slot minus one step, coloured with alpha over white.
    void PlaceLine(Placing placing, int alpha, Quad& line) const;
    static void SetAlpha(Quad& line, int alpha);
    // Writes the first `count` characters of Text from `line`, which ends one step past the last written.
    void WriteLine(Quad& line, size_t count);
    void DrawCell(Quad& quad, const GlyphCell& cell);

    std::string m_blurryMap;
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    std::string m_alphaTexture;
    std::string m_textureFile;
    std::string m_text;
    std::string m_alphaBlurMap;
    // XOffset ... YScale as the other quad layers declare them; the text adds depth and tracking.
    StartEndPlacement m_placement;
    float m_zOffset = 0.0f, m_zOffsetStart = 0.0f, m_zOffsetEnd = 0.0f;
    float m_tracking = 0.0f;
    bool m_center = true;
    bool m_loop = true;
    std::string m_soundFile;

    CTexture* m_font = nullptr;
    CTexture* m_blurred = nullptr;
    float m_previousIntensity = 0.0f;
    TextFunction m_textFunction = nullptr;

    std::vector<unsigned char> m_soundBytes;  // the sample reads them until it is freed
    AudioHandle m_sample = 0;
    AudioHandle m_channel = 0;
    bool m_started = false;
};
