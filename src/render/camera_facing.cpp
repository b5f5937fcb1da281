// Quads turned to face the viewer.
#include "render/camera_facing.h"

// A rotation's transpose is its inverse, which is why no general inversion is needed. The
// translation has to go, because FaceCamera adds the position itself.
Matrix16 CameraFacing(const CRenderDevice* device) {
    Matrix16 facing = Transpose(device->GetCachedView());
    facing[3] = facing[7] = facing[11] = 0.0f;
    facing[12] = facing[13] = facing[14] = 0.0f;
    return facing;
}

// The corners are read as offsets from the origin and overwritten in place, so a quad must be
// rebuilt before it is turned again.
void FaceCamera(Quad& quad, const Matrix16& facing, const Vector3& position) {
    for (RenderVertex& vertex : quad) {
        const Vector3 turned = TransformDirection(facing, Vector3(vertex.x, vertex.y, vertex.z)) + position;
        vertex.x = turned.x;
        vertex.y = turned.y;
        vertex.z = turned.z;
    }
}

void SegmentBand(const Vector3& a, const Vector3& b, const Vector3& eye, float width, uint32_t color, RenderVertex* out) {
    Vector3 side = Cross(b - a, eye - a);
    float length = Length(side);
    // The cross product's length depends on segment and eye distance, so it is scaled to half the
    // width: (-10, 0, 0) with width 1 becomes (-0.5, 0, 0).
    side = length > 0.0f ? side * (0.5f * width / length) : Vector3();
    const Vector3 corners[4] = {a - side, a + side, b - side, b + side};
    const float us[4] = {0, 1, 0, 1};
    const float vs[4] = {0, 0, 1, 1};
    static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        int corner = kOrder[i];
        RenderVertex vertex{};
        vertex.x = corners[corner].x;
        vertex.y = corners[corner].y;
        vertex.z = corners[corner].z;
        vertex.diffuse = color;
        vertex.u0 = us[corner];
        vertex.v0 = vs[corner];
        out[i] = vertex;
    }
}
