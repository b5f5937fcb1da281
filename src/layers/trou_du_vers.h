// The tunnel layer ("TrouDuVers"): a flight through a bending tunnel mesh, added to the screen on a
// sheet that bulges towards the viewer while the intensity is below 1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layers/envelope_layer.h"
#include "layers/layer_grid.h"

class CMeshe;
class CScene;
class CTexture;

class CTrouDuVers : public CEnvelopeLayer {
public:
    static constexpr int kGridCells = 40;
    static constexpr int kRenderSize = 512;

    explicit CTrouDuVers(CRenderDevice* device);
    ~CTrouDuVers() override;

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawTunnel(GetIntensity()); }
    void DrawFalling() override { DrawTunnel(GetIntensity()); }
    // The sheet lies flat while stable.
    void DrawStable() override { DrawTunnel(1.0f); }

    CScene* GetScene() const { return m_scene.get(); }
    CMeshe* GetTunnel() const { return m_tunnel; }
    CTexture* GetRenderTexture() const { return m_targets[0]; }

private:
    void DrawTunnel(float intensity);
    void BendTunnel(float tau, float intensity);
    void DrawSheet(float tau, float intensity);

    std::string m_file;
    std::string m_alphaTexture;
    std::string m_textureFile;

    std::unique_ptr<CScene> m_scene;
    CMeshe* m_tunnel = nullptr;
    CTexture* m_tunnelMap = nullptr;  // the tunnel material's own first map
    CTexture* m_texture = nullptr;
    CTexture* m_targets[2] = {nullptr, nullptr};
    CLayerGrid m_grid;
};
