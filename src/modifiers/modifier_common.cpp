// What the scene modifiers and the layers above them share.
#include "modifiers/modifier_common.h"

#include <cstdlib>

#include "render/texture.h"

// Small helpers for the effects: random draws, fixed-function material and stage setup, texture
// creation and camera-facing quads. CameraFacing builds a matrix from the device's cached view,
// and FaceCamera then applies it to each quad with that sprite's position. The mask keeps a draw
// to 15 bits whatever RAND_MAX is, which RandomUnit relies on to stay below 1.
int LayerRandom() { return std::rand() & 0x7FFF; }

float RandomUnit() { return static_cast<float>(LayerRandom()) / 32768.0f; }

void SetGreyMaterial(CRenderDevice* device, float level) {
    MaterialColors material{};
    float* colors[] = {material.diffuse, material.ambient, material.emissive, material.specular};
    for (float* color : colors) {
        color[0] = 1.0f;
        color[1] = level;
        color[2] = level;
        color[3] = level;
    }
    material.specularLevel = 0.0f;
    material.specularPower = 0.0f;
    device->SetMaterial(&material);
}

void SetStageColorTextureDiffuse(CRenderDevice* device) {
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgTexture);
    device->SetColorArg2(0, kColorArgDiffuse2);
}

CTexture* MakeLayerTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap) {
    CTexture* texture = device->CreateTexture();
    if (!alphaMap.empty()) texture->SetAlphaMap(alphaMap.c_str(), 255);
    texture->Load(file.c_str());
    return texture;
}

Matrix16 CameraFacing(const CRenderDevice* device) {
    Matrix16 facing = Transpose(device->GetCachedView());
    // Transposing undoes the view's rotation but moves its translation into 3, 7 and 11. Clearing
    // these leaves a pure rotation.
    facing[3] = facing[7] = facing[11] = 0.0f;
    facing[12] = facing[13] = facing[14] = 0.0f;
    return facing;
}

// Turns the quad in place, so pass a fresh copy of the template for each sprite; a second call
// would turn and move the already placed corners again.
void FaceCamera(Quad& quad, const Matrix16& facing, const Vector3& position) {
    for (RenderVertex& vertex : quad) {
        const Vector3 turned = TransformDirection(facing, Vector3(vertex.x, vertex.y, vertex.z)) + position;
        vertex.x = turned.x;
        vertex.y = turned.y;
        vertex.z = turned.z;
    }
}
