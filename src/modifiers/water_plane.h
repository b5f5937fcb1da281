// Turns a flat four-vertex mesh into a rippling water surface: a grid moved along the quad's normal
// by two height fields stepped in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "engine/mdl_modifier.h"
#include "render/device_types.h"

class CMeshe;

class CWaterPlane : public CMDLModifier {
public:
    // Grid sides the modifier accepts: drops land 4 cells in from the edges, and vertex numbers are 16 bits.
    static constexpr int kMinSquareSize = 6;
    static constexpr int kMaxSquareSize = 256;

    CWaterPlane(CRenderDevice* device, CScene* scene);

    void Init() override;
    void PreRender(const FrameContext& frame) override;

    // The field the last step wrote, and the one before it.
    const std::vector<float>& GetCurrentField() const { return m_fields[m_current]; }
    const std::vector<float>& GetOtherField() const { return m_fields[1 - m_current]; }
    // Drops a peak at a cell (the random drop does this at a random cell).
    void DropAt(int row, int column);

private:
    void BuildGrid();
    void RippleStep();
    void Display(float t);
    float& Cell(int field, int row, int column) {
        return m_fields[field][static_cast<size_t>(row) * static_cast<size_t>(m_size) + static_cast<size_t>(column)];
    }

    std::string m_objectName;
    int32_t m_squareSize = 32;
    float m_updateFrequency = 0.15f;
    float m_peakFrequency = 8.0f;
    float m_peakSize = 50.0f;
    float m_density = 100.0f;
    bool m_alreadyMoving = false;
    bool m_invertNormals = false;

    CMeshe* m_meshe = nullptr;
    int m_size = 0;
    Vector3 m_normal;
    std::vector<RenderVertex> m_rest;
    std::vector<float> m_fields[2];
    int m_current = 0;
    float m_lastStep = 0.0f;
    float m_lastDrop = 0.0f;
};
