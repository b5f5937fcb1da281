// The zoom layer ("InfiniteZoom"): an endless zoom through a list of nested pictures.
#include "layers/infinite_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "engine/split_list.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

namespace {

// An image leaves the window once its half-height passes this.
constexpr float kLeaveHeight = 26.0f;

}  // namespace

// Draws a list of pictures, each about half the size of the one before, and scales them all up
// together so that the next keeps growing out of the middle of the last. Init loads the textures
// and builds resting quads. On each drawn frame the chosen effect scales those into the working
// quads, asks CurrentImage where to start and draws a few pictures from there. m_zoomStart and
// m_current carry the zoom from frame to frame, and DrawRising resets both. ScaleImages has to run
// before CurrentImage, which measures the quads it has just written.
CInfiniteZoom::CInfiniteZoom(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("InfiniteZoom Gfx Layer");
    AddAccessorParam(0, [this] { return std::to_string(m_effect); },
                     [this](const std::string& value) { return SetEffect(value); }, "Effect");
    BindInt("AlphaType", &m_alphaType);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XOffsetStart", &m_xOffsetStart);
    BindFloat("YOffsetStart", &m_yOffsetStart);
    BindFloat("XOffsetEnd", &m_xOffsetEnd);
    BindFloat("YOffsetEnd", &m_yOffsetEnd);
    BindFloat("XScaleStart", &m_xScaleStart);
    BindFloat("YScaleStart", &m_yScaleStart);
    BindFloat("XScaleEnd", &m_xScaleEnd);
    BindFloat("YScaleEnd", &m_yScaleEnd);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("SpeedAnim", &m_speedAnim);
    BindFloat("Rotate", &m_rotate);
    BindFloat("Scintille", &m_scintille);
    BindFloat("Vibration", &m_vibration);
}

// Init spaces the levels according to m_effect, so the effect has to be chosen before Init; a
// later choice leaves the quads at the earlier spacing.
bool CInfiniteZoom::SetEffect(const std::string& value) {
    static constexpr EffectFunction kEffects[] = {&CInfiniteZoom::EffectExponential, &CInfiniteZoom::EffectCubic};
    return SelectEffectOrKeep(*this, value, kEffects, &m_effect, &m_draw);
}

void CInfiniteZoom::Init() {
    CEnvelopeLayer::Init();
    std::vector<std::string> images = SplitList(m_textureFile);
    std::vector<std::string> alphas = SplitList(m_alphaTexture);
    if (images.empty()) LogPrint("Warning : %s has no Texture, it draws nothing", Describe().c_str());
    for (size_t j = 0; j < images.size(); ++j) {
        // Pictures and alphas pair up by position, and the alpha list may be the shorter one.
        const std::string alpha = j < alphas.size() ? alphas[j] : std::string();
        m_textures.push_back(MakeLayerTexture(m_device, images[j], alpha));
    }

    Quad level = InsetQuad();
    ScaleQuad(level, 20.0f, 20.0f, 0.0f, 0.0f);
    ScaleQuad(level, m_xScale, m_yScale, m_xOffset, m_yOffset);
    for (size_t j = 0; j < images.size(); ++j) {
        m_restQuads.push_back(level);
        for (RenderVertex& vertex : level) {
            // Halving the whole coordinate also halves any offset in it, so the levels shrink
            // towards the origin; picture 3 ends up at about an eighth of picture 0.
            vertex.x *= 0.5f;
            vertex.y *= 0.5f;
            // A slight squeeze and step back keeps each level from fighting with the previous one.
            if (m_effect == 0) {
                vertex.z += 0.00005f;
                vertex.x *= 0.999f;
                vertex.y *= 1.001f;
            } else {
                vertex.z += 0.1f;
            }
        }
    }
    m_workQuads = m_restQuads;
    m_current = 0;
}

void CInfiniteZoom::Release() {
    for (CTexture* texture : m_textures) m_device->ReleaseTextureDeferred(texture);
    // Init appends to these lists, so they must be emptied before it runs again or the indices
    // would no longer start at the new pictures.
    m_textures.clear();
    m_restQuads.clear();
    m_workQuads.clear();
}

void CInfiniteZoom::DrawRising() {
    // Moved along on every rising frame, which holds the elapsed zoom time at zero until the rise
    // is over.
    m_zoomStart = m_localTime;
    m_current = 0;
    DrawZoom();
}

void CInfiniteZoom::DrawFalling() {
    // CurrentImage pulls this back to fit its window: with ten pictures and a window of five, 9
    // becomes 5. An empty list gives -1, which DrawZoom never uses.
    m_current = static_cast<int>(m_textures.size()) - 1;
    DrawZoom();
}

void CInfiniteZoom::DrawZoom() {
    // CurrentImage clamps to the range 0 to count - 1, which is only valid with at least one
    // picture.
    if (m_textures.empty()) return;
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetWorldMatrix(Identity().data());
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    (this->*m_draw)();
    StandardRestore(device);
}

void CInfiniteZoom::ScaleImages(float factor) {
    for (size_t j = 0; j < m_restQuads.size(); ++j) {
        for (size_t n = 0; n < 4; ++n) {
            // Starting from the resting vertex each time keeps the factors from piling up over the
            // frames, and also resets the colour.
            m_workQuads[j][n] = m_restQuads[j][n];
            m_workQuads[j][n].x *= factor;
            m_workQuads[j][n].y *= factor;
        }
    }
}

int CInfiniteZoom::CurrentImage(int window) {
    int count = static_cast<int>(m_workQuads.size());
    m_current = std::clamp(m_current, 0, count - 1);
    // Moves on by at most one picture per call. When a picture passes 26 the next stands at about
    // 13, so it has already taken over the view.
    if (std::fabs(m_workQuads[m_current][0].y) > kLeaveHeight) ++m_current;
    if (m_current + window - 1 >= count) m_current = count - window;
    // A list shorter than the window starts at its first image rather than before it.
    m_current = std::max(m_current, 0);
    return m_current;
}

void CInfiniteZoom::DrawImage(int index) {
    m_device->SetTexture(0, m_textures[index]);
    m_device->Draw(kTriangleStrip, m_workQuads[index].data(), 4);
}

void CInfiniteZoom::EffectExponential() {
    CRenderDevice* device = m_device;
    ApplyLayerCamera(device, 0.0f, 0.0f, -7.0f, 1.4765486f, 0.01f, 70.0f);
    float tau = m_localTime;
    // Covers a zoom that begins without a rising frame to set the start time.
    if (m_zoomStart <= 0.0f) m_zoomStart = tau;
    float a = tau - m_zoomStart;
    float easing = 0.1f * m_lifeTime;
    // The turn speeds up over the first tenth of the lifetime, and both branches meet at the join.
    // With a lifetime of 20 the easing lasts 2: a = 1 gives half of m_rotate, a = 2 gives twice
    // m_rotate either way.
    float angle = a < easing ? a * a * m_rotate / easing : a * m_rotate;
    Matrix16 world = m_vibration != 0.0f ? VibrationWorld(m_vibration) : RotationZ(angle);
    device->SetWorldMatrix(world.data());
    if (m_alphaType == 1) SetGreyMaterial(device, GetIntensity());
    // The logarithm holds the early zoom back and reaches its cap of 1 at a = e^2 - 1, about 6.4.
    // With m_speedAnim at 1, a = 0 scales by 2 and a = 1 by about 2.41.
    float m = std::min(std::log(a + 1.0f) / 2.0f, 1.0f);
    ScaleImages(std::exp(m_speedAnim * m * a) + 1.0f);

    int first = CurrentImage(5);
    int last = std::min(first + 3, static_cast<int>(m_textures.size()) - 1);
    // Goes from the largest picture to the smallest, so each one lands on top of the picture that
    // surrounds it.
    for (int k = first; k <= last; ++k) DrawImage(k);

    if (tau < 0.5f) {
        // The first picture fades out on top during the first half second.
        const float target[4] = {0.0f, 0.065f, 0.0f, 0.0f};
        device->SetCameraTarget(target);
        device->SetFov(1.4828317f);
        device->ApplyCamera();
        device->EnableZBuffer(false);
        device->EnableAlphaBlend(true);
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgDiffuse);
        SetBlend(device, BlendPreset::Alpha);
        // Falls in a straight line from 255 at time 0 through 127.5 at 0.25 to nothing at 0.5.
        int alpha = AlphaByte(255.0f - tau * 2.0f * 255.0f);
        for (RenderVertex& vertex : m_workQuads[0]) vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
        DrawImage(0);
        m_workQuads[0] = m_restQuads[0];
        device->EnableAlphaBlend(false);
    }
}

void CInfiniteZoom::EffectCubic() {
    CRenderDevice* device = m_device;
    ApplyLayerCamera(device, 0.0f, 0.0f, -7.0f, 0.9424778f, 0.01f, 70.0f);
    float i = GetIntensity();
    if (m_alphaType == 1) {
        SetGreyMaterial(device, i * (1.0f - static_cast<float>(CRandom::Short() % 1000) / 1000.0f * m_scintille));
    }
    float a = m_localTime - m_zoomStart;
    float speed = a * m_speedAnim;
    // The cube makes a slow start and a fast finish: with m_speedAnim at 0.5, a = 2 scales by 2
    // and a = 4 by 9.
    ScaleImages(speed * speed * speed + 1.0f);

    int first = CurrentImage(4);
    int last = std::min(first + 2, static_cast<int>(m_textures.size()) - 1);
    for (int k = first; k <= last; ++k) {
        float y0 = m_workQuads[k][0].y;
        // Brightest half way out: y0 is negative while the image is on screen.
        if (m_alphaType == 1) SetGreyMaterial(device, -std::sin(y0 * kPi / kLeaveHeight) * i);
        // The angle grows with the picture's size as well as with time, so neighbours turn at
        // different rates; adding k sets them a radian apart.
        device->SetWorldMatrix(RotationZ(a * y0 * m_rotate * 0.1f + static_cast<float>(k)).data());
        DrawImage(k);
    }
}
