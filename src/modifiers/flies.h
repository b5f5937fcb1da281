// Flies: textured sprites buzzing round a scene object along looping random paths.
#pragma once

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"
#include "render/effect_drawing.h"

class C3DObjectAnim;
class CTexture;

class CFlies : public CMDLModifier {
public:
    static constexpr int kPathPoints = 100;
    // More flies than this would only exhaust memory: the count stops the show instead.
    static constexpr int kMaxFlies = 16384;

    CFlies(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    // Where fly `fly` is at local time tau, relative to the object.
    Vector3 FlyOffset(int fly, float tau) const;

private:
    // A point of a path: the two angles and the radius.
    struct PathPoint {
        float theta, phi, radius;
    };
    void BuildPath(PathPoint* path);

    std::string m_objectName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    float m_xScaleDelta = 1.0f;
    float m_yScaleDelta = 1.0f;
    int32_t m_fliesCount = 1;
    float m_radiusMin = 0.0f;
    float m_radiusMax = 1.0f;

    C3DObjectAnim* m_object = nullptr;
    CTexture* m_texture = nullptr;
    Quad m_quad{};
    std::vector<PathPoint> m_paths;  // kPathPoints per fly
    int m_flies = 0;
};
