// The star field ("StarField"): points, streaks or scene meshes flying towards and past the viewer,
// the meshes with 3D sound.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/audio_layer.h"

#include "base/math/vector.h"
#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CMeshe;
class CScene;
class CTexture;

class CStarField : public CEnvelopeLayer {
public:
    explicit CStarField(CRenderDevice* device);
    ~CStarField() override;

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawStars(); }
    void DrawFalling() override { DrawStars(); }
    void DrawStable() override { DrawStars(); }

    struct Star {
        Vector3 position;
        float speed = 0.0f;  // along z
        float birth = 0.0f;
    };
    const std::vector<Star>& Stars() const { return m_stars; }
    CScene* GetScene() const { return m_scene.get(); }
    // Effects 2 and 3: the sample and the channels playing it (one per object, or one for all).
    AudioHandle GetSample() const { return m_sample; }
    const std::vector<AudioHandle>& Channels() const { return m_channels; }

private:
    void DrawStars();
    void MoveStars(float tau);
    void PlaceOnPlane(Star& star);
    float SpeedSpread(float divisor);
    void DrawPoints(float intensity);
    void DrawStreaks(float intensity);
    // Effects 2 and 3.
    void LoadMeshes();
    void LoadSample();
    void PlaceOnRing(Star& star);
    void PlaceInBox(Star& star);
    void DrawMeshes();
    void DrawMeshe(size_t k, float tau, float scale);
    void StartSound(CAudioLayer& audio);

    int32_t m_effect = 0;
    int32_t m_count = 100;
    float m_speed = 1.0f;
    float m_speedDelta = 0.5f;
    float m_length = 0.0f;  // scripts set it
    // Vector parameters fill four floats; only x, y and z are used.
    float m_direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    float m_source[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_planeScale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float m_rotate = 0.0f;
    float m_scintille = 0.0f;
    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    bool m_loop = false;  // scripts set it
    std::string m_file;
    std::string m_object, m_object2, m_object3;
    std::string m_mdlFile;

    int m_drawn = 0;  // the drawing in use: an Effect outside the known ones keeps the previous one
    CTexture* m_texture = nullptr;
    Quad m_quad{};
    std::vector<Star> m_stars;
    std::vector<RenderVertex> m_points;

    std::unique_ptr<CScene> m_scene;
    std::array<CMeshe*, 3> m_meshes{};
    std::vector<unsigned char> m_soundBytes;
    AudioHandle m_sample = 0;
    std::vector<AudioHandle> m_channels;
    bool m_soundStarted = false;
};
