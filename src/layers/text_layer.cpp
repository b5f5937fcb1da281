// The text layer ("TextLayer"): one line from a glyph-grid font picture, plain, jittered, blurred in or typed out.
#include "layers/text_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "base/log.h"
#include "base/math/constants.h"
#include "base/math/matrix.h"
#include "base/random.h"
#include "engine/sound_system.h"
#include "render/texture.h"
#include "resources/file.h"

namespace {

// Draws a line of text as textured quads, one draw per visible character, cut from a grid of
// glyphs. Effect and BlurryMap choose a member function; DrawText sets up camera, states and fade,
// then calls it. That function places one quad with PlaceLine, and WriteLine moves the same quad
// along x from character to character. Each text function ends by storing the intensity, which the
// next frame compares with its own to tell a fall from a rise. The typed effect also plays a 3D
// sample, loaded in Init and freed in Release.
constexpr int kCellsPerRow = 16;
constexpr float kCellTexels = 32.0f;
constexpr float kPictureTexels = 512.0f;

// A quarter of pi: 45 degrees in radians.
constexpr float kCameraFov = 0.7853982f;
constexpr float kJitter = 0.02f;

constexpr float kTypingMinDistance = 1.0f;
constexpr float kTypingMaxDistance = 40.0f;

}  // namespace

// The cell is left untouched when this returns false. "A" is code 65, so m is 32, column 0 and row
// 2: left 0, right 0.0625, top 0.125, bottom 0.1875. The highest code, 255, falls in row 13 and so
// still inside the picture.
bool GlyphCellOf(unsigned char code, GlyphCell* cell) {
    if (code < 33) return false;
    int m = code - 33;
    float column = static_cast<float>(m % kCellsPerRow);
    float row = static_cast<float>(m / kCellsPerRow);
    cell->left = column * kCellTexels / kPictureTexels;
    cell->right = cell->left + kCellTexels / kPictureTexels;
    cell->top = row * kCellTexels / kPictureTexels;
    cell->bottom = cell->top + kCellTexels / kPictureTexels;
    return true;
}

CTextLayer::CTextLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    // A default name does not clear auto delete: an unnamed text still goes once it has faded.
    SetDefaultName("Gfx Text Layer");

    AddAccessorParam(
        0, [this] { return m_blurryMap; },
        [this](const std::string& value) {
            m_blurryMap = value;
            // Only effects 0 and 1 depend on BlurryMap. Selecting again for an unknown effect
            // would just repeat its warning.
            if (m_effect == 0 || m_effect == 1) SelectTextFunction();
            return true;
        },
        "BlurryMap");
    AddAccessorParam(
        1, [this] { return std::to_string(m_effect); },
        [this](const std::string& value) {
            // %i also reads hexadecimal and octal, so "0x2" gives 2. Text that holds no number
            // leaves the effect as it was.
            std::sscanf(value.c_str(), "%i", &m_effect);
            SelectTextFunction();
            return true;
        },
        "Effect");
    BindInt("AlphaType", &m_alphaType);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindString("Text", &m_text, [this] { CheckTextLength(); });
    BindString("AlphaBlurMap", &m_alphaBlurMap);
    m_placement.Bind(this);
    BindFloat("ZOffset", &m_zOffset);
    BindFloat("ZOffsetStart", &m_zOffsetStart);
    BindFloat("ZOffsetEnd", &m_zOffsetEnd);
    BindFloat("Tracking", &m_tracking);
    BindBool("Center", &m_center);
    BindBool("Loop", &m_loop);
    BindString("File", &m_soundFile);
    // Gives the pointer a value even if a script sets neither Effect nor BlurryMap; the defaults
    // select TextPlain.
    SelectTextFunction();
}

void CTextLayer::SelectTextFunction() {
    if (m_effect == 2) {
        m_textFunction = &CTextLayer::TextTyped;
    } else if (m_effect == 0 || m_effect == 1) {
        // The blurred fade-in takes over both, without the jitter.
        if (!m_blurryMap.empty()) m_textFunction = &CTextLayer::TextBlurred;
        else m_textFunction = m_effect == 0 ? &CTextLayer::TextPlain : &CTextLayer::TextJittered;
    } else {
        // DrawText tests for null before calling, so an unknown effect writes no characters.
        m_textFunction = nullptr;
        LogPrint("Warning : %s has no Effect %d, it draws nothing", Describe().c_str(), m_effect);
    }
}

void CTextLayer::CheckTextLength() {
    // Every character is a draw each frame; a line past this is a script fault, not a picture.
    if (m_text.size() > kMaxTextLength) {
        ThrowUserError("Layer [%s]\r\nText of %zu characters is more than a layer can hold (at most %zu)",
                       Describe().c_str(), m_text.size(), kMaxTextLength);
    }
}

void CTextLayer::Init() {
    CEnvelopeLayer::Init();
    m_font = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    if (!m_blurryMap.empty()) m_blurred = MakeLayerTexture(m_device, m_blurryMap, m_alphaBlurMap);
    // Starting from the current intensity keeps the first frame from being taken for a fall,
    // unless the intensity has dropped by then.
    m_previousIntensity = GetIntensity();
    if (m_effect == 2) LoadTypingSound();
}

void CTextLayer::LoadTypingSound() {
    CFile file;
    // The file is opened before the sound system is looked up, so a missing File raises the error
    // even where nothing can be played.
    if (!file.Open(m_soundFile)) ThrowUserError("Cannot open file [%s]", m_soundFile.c_str());
    m_soundBytes.assign(file.Data(), file.Data() + file.Size());
    file.Close();
    m_started = false;

    // Without an application there is nobody to hear it: the line is still typed out.
    CSoundSystem* sound = Sound();
    if (!sound) return;
    CAudioLayer& audio = sound->Audio();
    uint32_t flags = kAudioVolumeAdaptive | kAudioSample3D | (m_loop ? kAudioLoop : 0);
    m_sample = audio.SampleLoad(m_soundBytes.data(), m_soundBytes.size(), 1, flags);
    if (!m_sample) ThrowUserError("Unknown SoundSystem error.");
    AudioSampleInfo info;
    // The sample's settings are read first so that only the two distances change when they are
    // written back.
    audio.SampleGetInfo(m_sample, info);
    info.minDistance = kTypingMinDistance;
    info.maxDistance = kTypingMaxDistance;
    audio.SampleSetInfo(m_sample, info);
}

// The order matters: the channel stops before its sample is freed, and the bytes go last because
// the sample reads them. Handles and pointers are cleared, so a second call finds nothing to
// release.
void CTextLayer::Release() {
    if (m_font) m_device->ReleaseTextureDeferred(m_font);
    if (m_blurred) m_device->ReleaseTextureDeferred(m_blurred);
    m_font = m_blurred = nullptr;
    if (m_sample) {
        if (CSoundSystem* sound = Sound()) {
            if (m_channel) sound->Audio().ChannelStop(m_channel);
            sound->Audio().SampleFree(m_sample);
        }
        m_sample = m_channel = 0;
    }
    m_soundBytes.clear();
    m_soundBytes.shrink_to_fit();
}

void CTextLayer::DrawText() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    Matrix16 identity = Identity();
    device->SetWorldMatrix(identity.data());
    ApplyLayerCamera(device, 0.0f, 0.0f, -5.0f, kCameraFov, 1.0f, 1500.0f);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    float i = GetIntensity();
    // With AlphaType 1 the grey material carries the fade and the vertex alpha stays 0. Otherwise
    // alpha carries it: intensity 0.5 passes 127.5 to AlphaByte.
    int alpha = 0;
    if (m_alphaType == 1) SetGreyMaterial(device, i);
    else alpha = AlphaByte(i * 255.0f);
    if (m_textFunction) (this->*m_textFunction)(alpha);
    StandardRestore(device);
}

void CTextLayer::SetAlpha(Quad& line, int alpha) {
    for (RenderVertex& vertex : line) vertex.diffuse = WithAlpha(0xFFFFFFFF, alpha);
}

void CTextLayer::PlaceLine(Placing placing, int alpha, Quad& line) const {
    const StartEndPlacement& p = m_placement;
    float n = static_cast<float>(m_text.size());
    // The step uses the plain XScale, so Start and End scales resize the glyphs without changing
    // their spacing.
    float step = p.xScale + m_tracking;
    // WriteLine steps before it draws. With four characters and a step of 1, shift is -2 and the
    // glyphs stand at -1, 0, 1 and 2, plus the offset.
    float shift = m_center ? -step * n / 2.0f : 0.0f;
    // w is 0 at full intensity, where Start, End and Plain all give the same placement.
    float w = 1.0f - GetIntensity();
    // Unlike the graphic layer's, the End values are added during the fall, and scale and offset apply once.
    float sx = p.xScale, sy = p.yScale, ox = p.xOffset, oy = p.yOffset, oz = m_zOffset;
    if (placing == Placing::Start) {
        sx += w * p.xScaleStart;
        sy += w * p.yScaleStart;
        ox += w * p.xOffsetStart;
        oy += w * p.yOffsetStart;
        oz += w * m_zOffsetStart;
    } else if (placing == Placing::End) {
        sx += w * p.xScaleEnd;
        sy += w * p.yScaleEnd;
        ox += w * p.xOffsetEnd;
        oy += w * p.yOffsetEnd;
        oz += w * m_zOffsetEnd;
    }
    const Quad& glyph = DoubleQuad();
    for (size_t v = 0; v < glyph.size(); ++v) {
        line[v] = glyph[v];
        line[v].x = shift + sx * glyph[v].x + ox;
        line[v].y = sy * glyph[v].y + oy;
        line[v].z = glyph[v].z + oz;
    }
    SetAlpha(line, alpha);
}

// Only the texture coordinates are overwritten; position and colour stay, so WriteLine can reuse
// the quad for the next character.
void CTextLayer::DrawCell(Quad& quad, const GlyphCell& cell) {
    // The vertex at x = +1 takes the cell's right edge.
    quad[0].u0 = cell.right;
    quad[0].v0 = cell.bottom;
    quad[1].u0 = cell.right;
    quad[1].v0 = cell.top;
    quad[2].u0 = cell.left;
    quad[2].v0 = cell.bottom;
    quad[3].u0 = cell.left;
    quad[3].v0 = cell.top;
    m_device->Draw(kTriangleStrip, quad.data(), 4);
}

// The caller's quad itself is moved, so a second pass over the text needs a fresh copy of the
// placed quad.
void CTextLayer::WriteLine(Quad& line, size_t count) {
    float step = m_placement.xScale + m_tracking;
    count = std::min(count, m_text.size());
    for (size_t k = 0; k < count; ++k) {
        for (RenderVertex& vertex : line) vertex.x += step;
        unsigned char code = static_cast<unsigned char>(m_text[k]);
        // A space or a line feed only advances; the line never breaks.
        if (code == ' ' || code == '\n') continue;
        GlyphCell cell;
        // Other codes below 33, such as a tab, also advance without drawing.
        if (GlyphCellOf(code, &cell)) DrawCell(line, cell);
    }
}

void CTextLayer::TextPlain(int alpha) {
    Quad line;
    // An unchanged intensity counts as rising, so a line held below full intensity keeps part of
    // its Start values.
    PlaceLine(m_previousIntensity > GetIntensity() ? Placing::End : Placing::Start, alpha, line);
    m_device->SetTexture(0, m_font);
    WriteLine(line, m_text.size());
    m_previousIntensity = GetIntensity();
}

void CTextLayer::TextJittered(int alpha) {
    Quad line;
    PlaceLine(m_previousIntensity > GetIntensity() ? Placing::End : Placing::Start, alpha, line);
    // One random offset serves the whole line, so it shakes as a block and the spacing holds. A
    // Unit of 0.75 gives 0.25 x 0.02 = 0.005.
    float dx = (CRandom::Unit() - 0.5f) * kJitter;
    float dy = (CRandom::Unit() - 0.5f) * kJitter;
    for (RenderVertex& vertex : line) {
        vertex.x += dx;
        vertex.y += dy;
    }
    m_device->SetTexture(0, m_font);
    WriteLine(line, m_text.size());
    m_previousIntensity = GetIntensity();
}

// The alpha passed in is ignored, because each of the two passes computes its own fade. Between
// intensity 0.3 and 0.9 both are drawn, the sharp line after the blurred one.
void CTextLayer::TextBlurred(int) {
    float i = GetIntensity();
    Quad placed;
    PlaceLine(m_previousIntensity > i ? Placing::End : Placing::Start, 0, placed);
    // The blurred line swells and fades while the sharp one comes in from i = 0.3.
    if (i <= 0.9f) {
        // 1.1111111 is 1 / 0.9, so the sine runs through half a turn: 0 at i = 0, 1 at 0.45 and
        // back to 0 at 0.9, where this pass ends.
        float t = std::sin(i * kPi * 1.1111111f);
        Quad line = placed;
        if (m_alphaType == 1) {
            // Replaces the material DrawText set from the plain intensity.
            SetGreyMaterial(m_device, t);
            SetAlpha(line, 0);
        } else {
            SetAlpha(line, AlphaByte(t * 255.0f));
        }
        m_device->SetTexture(0, m_blurred);
        WriteLine(line, m_text.size());
    }
    if (i >= 0.3f) {
        Quad line = placed;
        if (m_alphaType == 1) {
            // 1.429 is about 1 / 0.7, which stretches 0.3 to 1 onto 0 to 1; i = 0.65 gives about
            // 0.5. The factor in the alpha branch is the same one times 255.
            SetGreyMaterial(m_device, (i - 0.3f) * 1.429f);
            SetAlpha(line, 0);
        } else {
            SetAlpha(line, AlphaByte((i - 0.3f) * 364.395f));
        }
        m_device->SetTexture(0, m_font);
        WriteLine(line, m_text.size());
    }
    m_previousIntensity = i;
}

void CTextLayer::TextTyped(int alpha) {
    // audio stays null without a sample or a sound system, and each sound step below tests it, so
    // the typing runs the same in silence.
    CSoundSystem* sound = m_sample ? Sound() : nullptr;
    CAudioLayer* audio = sound ? &sound->Audio() : nullptr;
    // The sound starts with the first frame drawn, not in Init. The flag is set even without
    // audio, and LoadTypingSound resets it.
    if (!m_started) {
        if (audio) {
            m_channel = audio->SamplePlay3D(m_sample, nullptr, nullptr, nullptr);
            audio->ChannelSetAttributes(m_channel, 0, 100, 0);
            // The listener at the origin facing the line, which the camera sees from z = -5.
            const AudioVector origin{}, front{0.0f, 0.0f, -5.0f}, top{0.0f, 1.0f, 0.0f};
            audio->Set3DPosition(&origin, &origin, &front, &top);
        }
        m_started = true;
    }

    float i = GetIntensity();
    bool falling = m_previousIntensity > i;
    bool stable = !falling && i == 1.0f;
    Quad line;
    PlaceLine(falling ? Placing::End : stable ? Placing::Plain : Placing::Start, alpha, line);
    // The typing sound ends once the whole line stands at full intensity.
    if (stable && audio && m_channel) audio->ChannelStop(m_channel);
    m_device->SetTexture(0, m_font);

    if (falling || stable) {
        WriteLine(line, m_text.size());
    } else {
        float riseEnd = m_envelope.riseEnd;
        float n = static_cast<float>(m_text.size());
        // This works out as local time / riseEnd x n: at 0.5 of a rise of 2 with 10 characters,
        // typed is 2.5 and two are shown. A rise of zero length shows the whole text and avoids
        // the division.
        float typed = riseEnd > 0.0f ? (1.0f - (riseEnd - m_localTime) / riseEnd) * n : n;
        // Out of the rise (a frame drawn twice, odd envelopes) the count stays within the text.
        size_t shown = 0;
        // The limits are tested before the cast, since converting a negative float to size_t is
        // undefined.
        if (typed >= n) shown = m_text.size();
        else if (typed > 0.0f) shown = static_cast<size_t>(typed);
        WriteLine(line, shown);
        // No cursor is drawn before the first character. WriteLine has left the quad on the last
        // slot typed, so a single step reaches the cursor's place.
        if (shown > 0) {
            // The cursor is one more step ahead of the last character written.
            for (RenderVertex& vertex : line) vertex.x += m_placement.xScale + m_tracking;
            GlyphCell cell;
            // The code is 126, above the limit of 33, so the call cannot fail and its result is
            // not tested.
            GlyphCellOf(static_cast<unsigned char>(33 + kCursorCell), &cell);
            DrawCell(line, cell);
        }
        if (audio && m_channel) {
            const AudioVector origin{};
            audio->ChannelSet3DPosition(m_channel, &origin, nullptr, nullptr);
            audio->Apply3D();
        }
    }
    // Stored last, because the fall test above needs the previous frame's value.
    m_previousIntensity = i;
}
