// A bone of a skinned mesh: bind matrix, its own key tracks and the vertices it carries.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/3d_object_anim.h"
#include "scene/object_tracks.h"

struct BoneWeight {
    uint32_t vertex;
    float weight;
};

class CBone : public C3DObjectAnim {
public:
    CBone() : C3DObjectAnim("CBone") { m_tracks = &m_ownTracks; }

    Matrix16 bindMatrix = Identity();
    std::vector<BoneWeight> weights;
    CBone* parentBone = nullptr;

private:
    CObjectTracks m_ownTracks;
};
