// The metaball layer ("MetaballLayer"): moving balls that merge, polygonised and drawn as additive sprites.
#pragma once

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;

class CMetaballLayer : public CEnvelopeLayer {
public:
    static constexpr size_t kVertexCapacity = 2001;
    static constexpr size_t kVertexLimit = 1995;  // polygonising stops once this many are made
    static constexpr float kThreshold = 0.1f;

    explicit CMetaballLayer(CRenderDevice* device);
    ~CMetaballLayer() override;

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawBalls(); }
    void DrawFalling() override { DrawBalls(); }
    void DrawStable() override { DrawBalls(); }

    // The surface vertices of the last frame and the balls' centres.
    const std::vector<Vector3>& SurfaceVertices() const { return m_surface; }
    const std::vector<Vector3>& Centres() const { return m_centres; }
    // The field of all balls at a point: 0.2 (5 - d)^2 summed over the balls nearer than 5.
    float Field(const Vector3& point) const;

private:
    struct Ball {
        Vector3 amplitude, frequency, phase;
    };
    void DrawBalls();
    void MoveBalls(float tau);
    void Polygonise();
    void Subdivide(const Vector3& low, const Vector3& high, int depth);
    void DrawGlows(const Matrix16& facing, float tau, float intensity);

    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_xOffset = 0.0f, m_yOffset = 0.0f, m_zOffset = 0.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f, m_zScale = 1.0f;
    int32_t m_nbMeta = 3;
    std::string m_alphaTexture2;
    std::string m_texture2File;

    CTexture* m_texture = nullptr;
    CTexture* m_glowTexture = nullptr;
    CVertexBuffer* m_batch = nullptr;
    std::vector<Ball> m_balls;
    std::vector<Vector3> m_centres;
    std::vector<Vector3> m_surface;
};
