// The metaball layer ("MetaballLayer"): moving balls that merge, polygonised and drawn as additive sprites.
#include "layers/metaball_layer.h"

#include <array>
#include <cmath>

#include "base/random.h"
#include "layers/marching_cubes.h"
#include "render/effect_drawing.h"
#include "render/texture.h"

namespace {

// Moves ball centres along cosine paths, searches space around each centre for the surface where
// their summed field crosses a threshold, and draws a camera-facing sprite at each surface vertex
// rather than filled triangles. Larger turning sprites are then added at the centres through a
// shared vertex buffer. Init sizes the ball and centre lists together and writes the buffer's
// indices, so it must come before drawing. Within a frame the centres have to move first, because
// the field reads them.
constexpr float kBallRadius = 5.0f;
constexpr float kCubeHalfSize = 9.0f;
// Each level halves the cube's side of 18: 9, 4.5, 2.25, then cells of 1.125. One more level would
// mean up to eight times as many cells.
constexpr int kSubdivisionDepth = 4;
constexpr int kBatchQuads = 128;
// A batch fills at most half of the buffer's 128 quads, so DrawGlows has to empty the remainder.
constexpr int kBallsPerBatch = 64;
constexpr float kGlowSize = 15.5f;

// The eight corners of a box in the polygoniser's corner order.
std::array<Vector3, 8> BoxCorners(const Vector3& low, const Vector3& high) {
    // The polygoniser finds edges by corner number, so another order would join the wrong corners.
    return {Vector3(low.x, low.y, low.z),   Vector3(high.x, low.y, low.z),   Vector3(high.x, high.y, low.z),
            Vector3(low.x, high.y, low.z),  Vector3(low.x, low.y, high.z),   Vector3(high.x, low.y, high.z),
            Vector3(high.x, high.y, high.z), Vector3(low.x, high.y, high.z)};
}

}  // namespace

CMetaballLayer::CMetaballLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    DeclareAccessor(this, 0, "AlphaTexture", &m_alphaTexture);
    DeclareAccessor(this, 1, "Texture", &m_textureFile);
    DeclareAccessor(this, 2, "XOffset", &m_xOffset);
    DeclareAccessor(this, 3, "YOffset", &m_yOffset);
    DeclareAccessor(this, 4, "ZOffset", &m_zOffset);
    // The scales are accepted and have no effect.
    DeclareAccessor(this, 5, "XScale", &m_xScale);
    DeclareAccessor(this, 6, "YScale", &m_yScale);
    DeclareAccessor(this, 7, "ZScale", &m_zScale);
    DeclareAccessor(this, 8, "NBMeta", &m_nbMeta);
    BindString("AlphaTexture2", &m_alphaTexture2);
    BindString("Texture2", &m_texture2File);
    // The limit of 1995 is 3 x 665, so whole triangles land exactly on it and the list stays
    // within this reserve while it grows.
    m_surface.reserve(kVertexCapacity);
    m_batch = device->CreateVertexBuffer();
}

// The batch buffer is made with the layer; one made but never released still gives it back.
CMetaballLayer::~CMetaballLayer() {
    if (m_batch) m_device->DeleteVertexBuffer(m_batch);
}

void CMetaballLayer::Init() {
    CEnvelopeLayer::Init();
    const int count = BoundedCount("NBMeta", m_nbMeta);
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    if (!m_texture2File.empty()) m_glowTexture = MakeLayerTexture(m_device, m_texture2File, m_alphaTexture2);
    m_batch->Create(false, kBatchQuads * 4, kBatchQuads * 6, false);
    if (uint16_t* indices = m_batch->LockIndices()) {
        for (int q = 0; q < kBatchQuads; ++q) {
            const int first = 4 * q;
            // Two triangles share the middle edge: quad 1 uses 4, 5, 6 and 5, 6, 7, the same
            // corner order as a four-vertex strip. The last index is 4 x 127 + 3 = 511, well
            // within 16 bits.
            const int quad[6] = {first, first + 1, first + 2, first + 1, first + 2, first + 3};
            for (int k = 0; k < 6; ++k) indices[6 * q + k] = static_cast<uint16_t>(quad[k]);
        }
        m_batch->UnlockIndices();
    }
    m_balls.resize(static_cast<size_t>(count));
    for (Ball& ball : m_balls) {
        ball.amplitude = {11.0f * CRandom::Unit(), 11.0f * CRandom::Unit(), CRandom::Unit()};
        ball.frequency = {CRandom::Short() / 16384.0f, CRandom::Short() / 16384.0f, CRandom::Short() / 16384.0f};
        ball.phase.x = CRandom::Short() * 3.14f / 32768.0f;
        // Uses the x phase, which must be set first. If both draws are 16384, x is 1.57 and y is
        // 1.57 x 1.57 + 1.5708, about 4.04.
        ball.phase.y = CRandom::Short() * ball.phase.x * 3.14f / 32768.0f + 1.570796f;
        ball.phase.z = CRandom::Short() * 3.14f / 32768.0f;
    }
    // Same length as the ball list, since MoveBalls writes centres by ball index.
    m_centres.assign(m_balls.size(), Vector3());
}

void CMetaballLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    if (m_glowTexture) m_device->ReleaseTextureDeferred(m_glowTexture);
    m_texture = m_glowTexture = nullptr;
    if (m_batch) m_device->DeleteVertexBuffer(m_batch);
    // The destructor deletes the buffer if this is still set, so clearing it prevents a second
    // delete.
    m_batch = nullptr;
    m_balls.clear();
    m_centres.clear();
    m_surface.clear();
}

float CMetaballLayer::Field(const Vector3& point) const {
    float field = 0.0f;
    for (const Vector3& centre : m_centres) {
        const float d = Distance(point, centre);
        if (d < kBallRadius) field += 0.2f * (kBallRadius - d) * (kBallRadius - d);
    }
    return field;
}

// Positions follow from the time alone, with nothing carried over from the last frame, so a jump
// in time is harmless to the motion.
void CMetaballLayer::MoveBalls(float tau) {
    const Vector3 middle(m_xOffset, m_yOffset, m_zOffset);
    for (size_t k = 0; k < m_balls.size(); ++k) {
        const Ball& ball = m_balls[k];
        m_centres[k] = middle + Vector3(ball.amplitude.x * std::cos(tau * ball.frequency.x + ball.phase.x),
                                        ball.amplitude.y * std::cos(tau * ball.frequency.y + ball.phase.y),
                                        ball.amplitude.z * std::cos(tau * ball.frequency.z + ball.phase.z));
    }
}

void CMetaballLayer::Subdivide(const Vector3& low, const Vector3& high, int depth) {
    // Once the list is full, every pending call returns here before it samples the field.
    if (m_surface.size() >= kVertexLimit) return;
    const std::array<Vector3, 8> corners = BoxCorners(low, high);
    std::array<float, 8> values;
    int below = 0;
    for (int n = 0; n < 8; ++n) {
        values[n] = Field(corners[n]);
        if (values[n] < kThreshold) ++below;
    }
    // Corners all on one side mean no crossing to draw. The first cube is exempt: its corners lie
    // about 15.6 from the centre, beyond the ball's reach of 5, so a lone ball would be thrown
    // away. One level down, each octant has a corner at the ball's centre.
    if (depth >= 1 && (below == 0 || below == 8)) return;
    if (depth < kSubdivisionDepth) {
        const Vector3 middle = (low + high) * 0.5f;
        for (int octant = 0; octant < 8; ++octant) {
            // Bit 0 picks the upper half in x, bit 1 in y and bit 2 in z: octant 5 is high in x
            // and z, low in y.
            const Vector3 octantLow((octant & 1) ? middle.x : low.x, (octant & 2) ? middle.y : low.y,
                                    (octant & 4) ? middle.z : low.z);
            const Vector3 octantHigh((octant & 1) ? high.x : middle.x, (octant & 2) ? high.y : middle.y,
                                     (octant & 4) ? high.z : middle.z);
            Subdivide(octantLow, octantHigh, depth + 1);
        }
        return;
    }
    marching_cubes::PolygoniseCube(corners, values, kThreshold, m_surface, kVertexLimit);
}

void CMetaballLayer::Polygonise() {
    m_surface.clear();
    const Vector3 half(kCubeHalfSize, kCubeHalfSize, kCubeHalfSize);
    // The balls share one vertex limit in list order, so those late in the list get only what the
    // earlier ones leave.
    for (const Vector3& centre : m_centres) Subdivide(centre - half, centre + half, 0);
}

void CMetaballLayer::DrawGlows(const Matrix16& facing, float tau, float intensity) {
    m_device->SetTexture(0, m_glowTexture);
    // Copies one byte into all four channels, 0x96 becoming 0x96969696, so colour fades together
    // with alpha. The mask keeps higher bits from spilling into the neighbouring channels.
    const uint32_t color = static_cast<uint32_t>(AlphaByte(intensity * 150.0f) & 0xFF) * 0x01010101u;
    size_t next = 0;
    while (next < m_centres.size()) {
        // With 150 centres the batches hold 64, 64 and 22.
        const size_t end = std::min(next + kBallsPerBatch, m_centres.size());
        auto* vertices = static_cast<RenderVertex*>(m_batch->Lock());
        if (!vertices) return;
        int written = 0;
        for (size_t k = next; k < end; ++k) {
            Quad sprite = InsetQuad();
            // The ball's index enters the angle, so neighbouring glows are turned differently
            // while all spin at the same rate.
            const Matrix16 turn = RotationZ((static_cast<float>(k) + tau) * 10.0f);
            for (RenderVertex& vertex : sprite) {
                // Turning and scaling happen while the sprite is still flat around the origin,
                // before FaceCamera places it at its ball.
                const Vector3 turned = TransformDirection(turn, Vector3(vertex.x, vertex.y, 0.0f) * kGlowSize);
                vertex.x = turned.x;
                vertex.y = turned.y;
                vertex.z = turned.z;
                vertex.diffuse = color;
            }
            FaceCamera(sprite, facing, m_centres[k]);
            std::copy(sprite.begin(), sprite.end(), vertices + 4 * written++);
        }
        // Quads left from a fuller batch would be drawn again: they are emptied to add nothing.
        std::fill(vertices + 4 * written, vertices + 4 * kBatchQuads, RenderVertex{});
        m_batch->Unlock();
        m_batch->DrawIndexed();
        next = end;
    }
}

void CMetaballLayer::DrawBalls() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const float intensity = GetIntensity();
    device->PushMatrices();
    device->SetWorldMatrix(Identity().data());
    // The eye stays 30 from the y axis while its height swings by 30, so its distance from the
    // origin runs from 30 to about 42.4, inside the far plane of 50.
    const float eye[4] = {30.0f * std::cos(tau), 30.0f * std::cos(0.9f * tau), 30.0f * std::sin(tau), 0.0f};
    const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetCameraPosition(eye);
    device->SetCameraTarget(target);
    device->SetFov(1.5707964f);
    device->SetNearPlane(1.0f);
    device->SetFarPlane(50.0f);
    device->SetRoll(0.0f);
    device->ApplyCamera();
    SetStageColorTextureDiffuse(device);
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    // Additive sprites sum to the same result in any order, so they need neither depth test nor
    // sorting.
    device->EnableZBuffer(false);
    SetBlend(device, BlendPreset::Additive);
    device->EnableFog(false);
    device->EnableZWrite(false);
    device->SetCullMode(kCullNone);
    device->SetTexture(0, m_texture);

    MoveBalls(tau);
    Polygonise();

    // Taken from the device, so it has to follow ApplyCamera.
    const Matrix16 facing = CameraFacing(device);
    const uint32_t surfaceColor = static_cast<uint32_t>(AlphaByte(intensity * 50.0f) & 0xFF) * 0x01010101u;
    for (const Vector3& vertex : m_surface) {
        Quad sprite = InsetQuad();
        for (RenderVertex& corner : sprite) corner.diffuse = surfaceColor;
        // Shifts the sprite by up to 1 on each axis. The stored surface vertex is unchanged.
        const Vector3 wobble(std::sin(2.0f * tau + vertex.x), std::sin(4.0f * tau + vertex.y), std::sin(2.0f * tau + vertex.z));
        FaceCamera(sprite, facing, vertex + wobble);
        device->Draw(kTriangleStrip, sprite.data(), 4);
    }
    DrawGlows(facing, tau, intensity);

    SetBlend(device, BlendPreset::Additive);
    StandardRestore(device);
}
