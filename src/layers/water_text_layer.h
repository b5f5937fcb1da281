// The water layer ("WaterText"): a rippling surface into which text pictures are pressed when the music is loud.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "layers/layer_grid.h"

class CTexture;

class CWaterTextLayer : public CLayer {
public:
    static constexpr int kSide = 64;  // water vertices per row and per column

    explicit CWaterTextLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    using HeightField = std::array<float, kSide * kSide>;
    const HeightField& CurrentField() const { return m_fields[m_current]; }
    size_t TextMapCount() const { return m_textMaps.size(); }

private:
    void StepWater();
    void ShapeSurface(float blend, float level);
    HeightField LoadTextMap(const std::string& file);

    std::string m_textureFile;
    std::string m_envMapFile;
    std::string m_textMapList;
    float m_updateInterval = 1.0f;
    std::string m_alphaTexture;
    int32_t m_effect = 0;
    float m_waterInterval = 0.3f;
    float m_soundTrigLevel = 0.0f;  // scripts set it
    float m_soundAttenuate = 0.0f;

    CTexture* m_surface = nullptr;
    CTexture* m_environment = nullptr;
    std::vector<HeightField> m_textMaps;
    size_t m_mapIndex = 0;
    const HeightField* m_pending = nullptr;
    CLayerGrid m_grid;
    std::array<HeightField, 2> m_fields{};
    int m_current = 0;
    float m_lastStep = 0.0f;
};
