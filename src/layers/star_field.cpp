// The star field ("StarField"): points, streaks or scene meshes flying towards and past the viewer,
// the meshes with 3D sound.
#include "layers/star_field.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "engine/sound_system.h"
#include "layers/meshe_rewrite.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "resources/file.h"
#include "scene/scene.h"

namespace {

// Moves a fixed set of objects along z and draws them as points, streaks or tumbling meshes. Init
// places them and, for the mesh effects, loads scene and sample; DrawStars then picks the drawing,
// and movement happens while drawing. Points and streaks share MoveStars, while DrawMeshes moves
// its own objects and keeps the sound channels with them. Objects that fly too far are placed anew
// instead of being replaced, so the count stays the same until Release.
constexpr int kTrailCopies = 4;
constexpr int kRingEffect = 2;
constexpr int kBoxEffect = 3;
// Ring objects are reborn once past this depth until the stable phase ends; box objects are drawn
// only while nearer than this.
constexpr float kRingRebirthDepth = 50.0f;
constexpr float kBoxDrawnDepth = 5.0f;
constexpr float kSampleMinDistance = 2.0f;
constexpr float kRingMaxDistance = 100.0f;
constexpr float kBoxMaxDistance = 40.0f;

// Gives steps of a thousandth from 0 to 0.999; 1 itself does not occur.
float Unit1000() { return static_cast<float>(CRandom::Short() % 1000) / 1000.0f; }

bool IsMeshEffect(int effect) { return effect == kRingEffect || effect == kBoxEffect; }

}  // namespace

CStarField::CStarField(CRenderDevice* device) : CEnvelopeLayer(device) {
    DeclareAccessor(this, 0, "Effect", &m_effect);
    BindInt("Count", &m_count);
    BindFloat("Speed", &m_speed);
    BindFloat("SpeedDelta", &m_speedDelta);
    BindFloat("Length", &m_length);
    BindVector("Direction", m_direction);  // accepted; the stars always fly along z
    BindVector("Source", m_source);
    BindVector("PlaneScale", m_planeScale);
    BindFloat("Rotate", &m_rotate);
    BindFloat("Scintille", &m_scintille);  // accepted; no flicker
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindBool("Loop", &m_loop);
    BindString("File", &m_file);
    BindString("Object", &m_object);
    BindString("Object2", &m_object2);
    BindString("Object3", &m_object3);
    BindString("MDLFile", &m_mdlFile);
}

// Defined where scene.h is included, as the unique pointer needs the complete CScene to delete it.
CStarField::~CStarField() = default;

void CStarField::Init() {
    CEnvelopeLayer::Init();
    const int count = BoundedCount("Count", m_count);
    if (!m_textureFile.empty()) m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = InsetQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, 0.0f, 0.0f);
    // A number outside 0 to 3 falls back to the points: 7 draws as 0.
    m_drawn = m_effect >= 0 && m_effect <= kBoxEffect ? m_effect : 0;
    // Comes before the stars are placed, so a missing mesh is reported first. Only the effect
    // chosen now gets its scene; switching to a mesh effect later, without one, leaves the current
    // drawing in place.
    if (IsMeshEffect(m_effect)) LoadMeshes();
    m_stars.assign(static_cast<size_t>(count), Star{});
    for (Star& star : m_stars) {
        if (m_effect == kRingEffect) PlaceOnRing(star);
        else if (m_effect == kBoxEffect) PlaceInBox(star);
        else PlaceOnPlane(star);
        star.speed = m_speed + SpeedSpread(m_speedDelta);
        star.birth = 5.0f * Unit1000() - 5.0f;  // up to five seconds early, so the field starts full
    }
    // Sized once for the point drawing, which overwrites every entry each frame and so needs no
    // allocation there.
    m_points.assign(m_stars.size(), RenderVertex{});
    if (IsMeshEffect(m_effect)) LoadSample();
}

void CStarField::LoadMeshes() {
    m_scene = std::make_unique<CScene>(m_device);
    m_scene->SetShowTime(CreatedAt());
    m_scene->Load(m_mdlFile);
    m_scene->Prepare();
    const std::string* names[3] = {&m_object, &m_object2, &m_object3};
    for (size_t n = 0; n < m_meshes.size(); ++n) {
        // All three names are looked up, because DrawMeshe deals the meshes out by index and has
        // no way to skip an empty slot.
        m_meshes[n] = FoundOrReport(m_scene->FindMeshe(*names[n]), "Cannot find meshe", *names[n]);
        // Prepares the mesh for DrawMeshe, which overwrites its vertices for each object.
        TakeMesheForRewrite(*m_scene, *m_meshes[n]);
    }
}

void CStarField::LoadSample() {
    CFile file;
    if (!file.Open(m_file)) ThrowUserError("Cannot open file [%s]", m_file.c_str());
    // The bytes are copied before the file is closed and kept in a member until Release, after the
    // sample has been freed.
    m_soundBytes.assign(file.Data(), file.Data() + file.Size());
    file.Close();
    m_soundStarted = false;
    // Without an application there is nobody to hear it: the objects still fly.
    CSoundSystem* sound = Sound();
    if (!sound) return;
    CAudioLayer& audio = sound->Audio();
    const uint32_t flags = kAudioVolumeAdaptive | kAudioSample3D | (m_loop ? kAudioLoop : 0);
    // A field of no objects still loads its sample: a sample takes at least one playback.
    const uint32_t playbacks = static_cast<uint32_t>(std::max<size_t>(m_stars.size(), 1));
    m_sample = audio.SampleLoad(m_soundBytes.data(), m_soundBytes.size(), playbacks, flags);
    if (!m_sample) ThrowUserError("Unknown SoundSystem error.");
    AudioSampleInfo info;
    // The information is read first and written back, so that only the two distances change.
    audio.SampleGetInfo(m_sample, info);
    info.minDistance = kSampleMinDistance;
    info.maxDistance = m_effect == kRingEffect ? kRingMaxDistance : kBoxMaxDistance;
    audio.SampleSetInfo(m_sample, info);
    audio.Set3DFactors(-1.0f, 4.0f, -1.0f);
}

void CStarField::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    if (m_sample) {
        if (CSoundSystem* sound = Sound()) {
            // The channels play from the sample, so they are stopped before it is freed.
            for (AudioHandle channel : m_channels) sound->Audio().ChannelStop(channel);
            sound->Audio().SampleFree(m_sample);
        }
        m_sample = 0;
    }
    m_channels.clear();
    m_soundBytes.clear();
    m_soundBytes.shrink_to_fit();
    // The meshes come from the scene, so their pointers are dropped before the scene goes.
    m_meshes.fill(nullptr);
    m_scene.reset();
    m_stars.clear();
    m_points.clear();
}

void CStarField::PlaceOnPlane(Star& star) {
    // A PlaneScale of 10 spreads the stars from -5 to just under 5. The depth is 0, from where
    // MoveStars carries them to Length.
    star.position = {(Unit1000() - 0.5f) * m_planeScale[0], (Unit1000() - 0.5f) * m_planeScale[1], 0.0f};
}

// Each coordinate has a draw of its own.
void CStarField::PlaceOnRing(Star& star) {
    // Because sine and cosine get different angles, the objects scatter over a whole rectangle
    // instead of lying on an ellipse. They start at -Length, on the far side of the viewer's
    // plane.
    star.position = {std::sin(kTwoPi * Unit1000()) * m_planeScale[0], std::cos(kTwoPi * Unit1000()) * m_planeScale[1],
                     -m_length};
}

void CStarField::PlaceInBox(Star& star) {
    // The depth varies as well, around -Length, so the objects do not arrive as one sheet.
    star.position = {(Unit1000() - 0.5f) * m_planeScale[0], (Unit1000() - 0.5f) * m_planeScale[1],
                     (Unit1000() - 0.5f) * m_planeScale[2] - m_length};
}

// R mod (floor(range) + 1), over half the delta: a SpeedDelta of 0 adds nothing rather than 0 / 0.
float CStarField::SpeedSpread(float range) {
    const float half = m_speedDelta / 2.0f;
    // Drawn before the test, so a delta of zero still takes its number from the random sequence.
    const int draw = CRandom::Short();
    if (half == 0.0f || !std::isfinite(half)) return 0.0f;
    // R is below 32768, so a larger modulus leaves it as it is.
    const double modulus = std::clamp(std::floor(static_cast<double>(range)), 0.0, 32767.0) + 1.0;
    // With a SpeedDelta of 4, Init passes 4: the modulus is 5, and a draw of 13 leaves 3, halved
    // to 1.5. A rebirth passes 2: the modulus is 3, and the same draw leaves 1, giving 0.5. The
    // divisor comes from the member, not the argument.
    return static_cast<float>(std::fmod(static_cast<double>(draw), modulus)) / half;
}

void CStarField::MoveStars(float tau) {
    for (Star& star : m_stars) {
        // Each frame adds the velocity times the age: the step grows as the star gets older.
        star.position.z += star.speed * (tau - star.birth);
        // Only the far end is tested, so a star with negative speed is not placed anew here. A
        // reborn star starts at age 0 and therefore slowly.
        if (star.position.z > m_length) {
            PlaceOnPlane(star);
            star.speed = m_speed + SpeedSpread(m_speedDelta / 2.0f);
            star.birth = tau;
        }
    }
}

void CStarField::DrawPoints(float intensity) {
    m_device->SetTexture(0, nullptr);
    for (size_t k = 0; k < m_stars.size(); ++k) {
        const Star& star = m_stars[k];
        RenderVertex& point = m_points[k];
        point = RenderVertex{};
        point.x = star.position.x;
        point.y = star.position.y;
        point.z = star.position.z;
        // Brightness follows the depth: dark at the plane, full at Length. A star at 5 of 10 with
        // full intensity comes to 127.5, so new stars fade in rather than pop up.
        const int g = AlphaByte(star.position.z / m_length * intensity * 255.0f);
        // Fills red, green and blue and leaves the alpha byte 0.
        point.diffuse = static_cast<uint32_t>(g) * 0x010101u;
    }
    // An empty field makes no draw call.
    if (!m_points.empty()) m_device->Draw(kPointList, m_points.data(), static_cast<int>(m_points.size()));
}

void CStarField::DrawStreaks(float intensity) {
    m_device->SetCullMode(kCullNone);
    m_device->SetTexture(0, m_texture);
    for (const Star& star : m_stars) {
        const float brightness = star.position.z / m_length * intensity * 255.0f;
        for (int d = 0; d <= kTrailCopies; ++d) {
            // Four trail copies behind the star, dimmer the further back, then the star itself.
            const bool trail = d < kTrailCopies;
            // The gap grows with speed, so faster stars leave longer streaks: at speed 10 the
            // copies lie 0.1, 0.2, 0.3 and 0.4 behind.
            const float back = trail ? (d + 1) * 0.01f * star.speed : 0.0f;
            // The copies have 1, 0.75, 0.5 and 0.25 of the star's brightness, the nearest being as
            // bright as the star.
            const float level = trail ? (1.0f - d / 4.0f) * brightness : brightness;
            const uint32_t color = static_cast<uint32_t>(AlphaByte(level)) * 0x010101u;
            Quad copy = m_quad;
            for (RenderVertex& vertex : copy) {
                vertex.x += star.position.x;
                vertex.y += star.position.y;
                vertex.z += star.position.z - back;
                vertex.diffuse = color;
            }
            m_device->Draw(kTriangleStrip, copy.data(), 4);
        }
    }
}

void CStarField::DrawStars() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const float intensity = GetIntensity();
    // The mesh effects need what Init loaded for them; without it the drawing in use stays.
    if ((m_effect >= 0 && m_effect <= 1) || (IsMeshEffect(m_effect) && m_scene)) m_drawn = m_effect;
    // The meshes set up their own matrices and camera, so this leaves before anything is pushed.
    if (IsMeshEffect(m_drawn)) {
        DrawMeshes();
        return;
    }
    device->PushMatrices();
    const float age = tau - m_envelope.riseEnd;
    const float ease = 0.1f * m_lifeTime;
    // The turn eases in over the first tenth of the lifetime. With a lifetime of 10 and a Rotate
    // of 2, age 0.5 gives 0.5; at age 1 both formulas give 2, so there is no jump. The test of
    // ease avoids dividing by zero.
    const float angle = age < ease && ease > 0.0f ? age * age * m_rotate / ease : age * m_rotate;
    device->SetWorldMatrix(Multiply(Translation(m_source[0], m_source[1], m_source[2]), RotationZ(angle)).data());
    ApplyLayerCamera(device, 0.0f, 0.0f, 7.0f, m_drawn == 0 ? 1.2566371f : 1.4765486f, 0.01f, 70.0f);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Additive);
    MoveStars(tau);
    if (m_drawn == 0) DrawPoints(intensity);
    else DrawStreaks(intensity);
    StandardRestore(device);
}

void CStarField::StartSound(CAudioLayer& audio) {
    // Ring objects each get a voice of their own; the box has a single one, which follows its
    // first object.
    const size_t voices = m_drawn == kRingEffect ? m_stars.size() : 1;
    for (size_t k = 0; k < voices; ++k) {
        // Started without a position: DrawMeshes places the channels later in the same frame.
        const AudioHandle channel = audio.SamplePlay3D(m_sample, nullptr, nullptr, nullptr);
        audio.ChannelSetAttributes(channel, 0, 100, 0);
        m_channels.push_back(channel);
    }
}

void CStarField::DrawMeshes() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const bool ring = m_drawn == kRingEffect;
    device->PushMatrices();
    ApplyLayerCamera(device, Vector3(), Vector3(0.0f, 0.0f, -2.0f), 1.4765486f, 0.01f, 70.0f);
    device->EnableZBuffer(true);

    CSoundSystem* sound = m_sample ? Sound() : nullptr;
    CAudioLayer* audio = sound ? &sound->Audio() : nullptr;
    // The flag is set even without sound, so the start is tried once per Init and the channels are
    // not added again each frame.
    if (!m_soundStarted) {
        if (audio) StartSound(*audio);
        m_soundStarted = true;
    }
    if (audio) {
        // The listener sits at the origin and looks along negative z, the way the camera does.
        const AudioVector origin{}, front{0.0f, 0.0f, -1.0f}, top{0.0f, 1.0f, 0.0f};
        audio->Set3DPosition(&origin, &origin, &front, &top);
    }

    for (size_t k = 0; k < m_stars.size(); ++k) {
        Star& star = m_stars[k];
        // Each frame adds the velocity times the age, as for the stars.
        star.position.z += star.speed * (tau - star.birth);
        if (ring) {
            // Rebirth stops with the stable phase, so the ring runs empty while the layer falls.
            if (star.position.z > kRingRebirthDepth && tau < m_envelope.stableEnd) {
                PlaceOnRing(star);
                star.speed = m_speed + SpeedSpread(m_speedDelta / 2.0f);
                star.birth = tau;
            }
            // The scale follows the speed, so faster objects are also larger: speed 5 gives 0.5.
            // Box objects get a tenth of that.
            DrawMeshe(k, tau, 0.1f * star.speed);
            if (audio && k < m_channels.size()) {
                // Sideways distances are cut to a tenth, so the sound lies nearer the line of
                // flight than the picture does.
                const AudioVector place{0.1f * star.position.x, 0.1f * star.position.y, star.position.z};
                audio->ChannelSet3DPosition(m_channels[k], &place, nullptr, nullptr);
            }
        } else if (star.position.z < kBoxDrawnDepth) {
            DrawMeshe(k, tau, 0.01f * star.speed);
        }
    }
    if (audio) {
        // Both lists are tested, since a field of no objects still opens a channel but has no
        // first object to follow.
        if (!ring && !m_channels.empty() && !m_stars.empty()) {
            const Vector3& first = m_stars[0].position;
            const AudioVector place{first.x, first.y, first.z};
            audio->ChannelSet3DPosition(m_channels[0], &place, nullptr, nullptr);
        }
        // Called once, after the listener and all channels have their places for this frame.
        audio->Apply3D();
    }
    device->PopMatrices();
}

// Object k flies mesh k mod 3, tumbling at a pace that follows its speed.
void CStarField::DrawMeshe(size_t k, float tau, float scale) {
    const Star& star = m_stars[k];
    // The pointers are set only while the scene is loaded, which DrawStars ensures before coming
    // here.
    CMeshe* meshe = m_meshes[k % m_meshes.size()];
    const float s = 0.1f * star.speed;
    const float phase = static_cast<float>(k);
    // The index offsets the angles, so objects sharing a mesh do not tumble alike, and the three
    // unequal rates keep the motion from looking like a turn about one axis.
    const Matrix16 turn = AngleRotation(2.0f * s * tau + phase, phase + 0.9f * s * tau, phase + 1.1f * s * tau);
    for (RenderVertex& vertex : meshe->sourceVertices) {
        // Turned and scaled about the mesh's own origin first, then moved, so the object tumbles
        // in place. The result goes into the shared mesh, so it has to be drawn before the next
        // object uses that mesh.
        const Vector3 moved = TransformPoint(turn, Vector3(vertex.x, vertex.y, vertex.z)) * scale + star.position;
        vertex.x = moved.x;
        vertex.y = moved.y;
        vertex.z = moved.z;
    }
    DrawRewrittenMeshe(*m_scene, *meshe);
}
