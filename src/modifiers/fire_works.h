// Fireworks bursting from a scene light: one shell of sparks thrown out again at random intervals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"
#include "render/device_types.h"

// Reuses one fixed shell of sparks for every burst. Render places each spark from its launch
// values and age, and once the drawn interval has passed since the last launch, Burst rewrites
// them all at the light's position. Init must run first, since it finds the light, makes the
// texture and sizes the vertex buffer.
class CLight;
class CTexture;

class CFireWorks : public CMDLModifier {
public:
    static constexpr int kSparks = 100;

    struct Spark {
        // Origin and direction stay fixed between bursts; direction includes the speed, and
        // position is recomputed on each Render.
        Vector3 origin, direction, position;
        float birth = 0.0f;
        float lifetime = 0.0f;
        float alpha = 0.0f;
    };

    CFireWorks(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    const std::array<Spark, kSparks>& GetSparks() const { return m_sparks; }
    float GetLaunchTime() const { return m_launchTime; }
    float GetInterval() const { return m_interval; }

private:
    float DrawInterval() const;
    void Burst(float t);

    std::string m_objectName;
    std::string m_textureName;
    int32_t m_type = 0;
    int32_t m_strength = 10;
    float m_recycleTime = 5.0f;
    float m_recycleDelta = 1.0f;
    float m_particleLifeTime = 4.0f;

    CLight* m_light = nullptr;
    CTexture* m_texture = nullptr;
    std::array<Spark, kSparks> m_sparks{};
    float m_launchTime = 0.0f;
    float m_interval = 0.0f;
    std::vector<RenderVertex> m_vertices;  // six per spark
};
