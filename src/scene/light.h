// A scene light: point or spot, its target, colour and cones, its parameters and its halo state.
#pragma once

#include <string>

#include "scene/3d_object_anim.h"

class CTexture;

class CLight : public C3DObjectAnim {
public:
    CLight();

    // Also sets the halo, dynamic and particle markers from the lower-cased name.
    void SetName(const std::string& name) override;

    bool spot = false;
    Vector3 position;
    Vector3 targetPosition;
    Vector3 scenePosition;  // for halos and sorting
    float innerCone = 0.0f;
    float outerCone = 0.0f;
    Vector3 color;
    CObjectTracks* targetTracks = nullptr;  // owned by the scene

    // Parameters.
    float strength = 20.0f;
    float haloStrength = 10.0f;
    float specular[4] = {1, 1, 1, 1};
    float attenuation0 = 1.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float range = 1.8446743e19f;  // the square root of the largest float
    std::string mapFile;

    bool isHalo = false;
    bool isDynamic = false;
    bool isParticleSource = false;
    bool isParticleDestination = false;

    // Halo state.
    CTexture* haloTexture = nullptr;
    bool visibleLastFrame = false;
    float fade = 0.0f;
    float fadeSpeed = 9.0f;
    float fadeStartValue = 0.0f;
    float fadeStartTime = 0.0f;
};
