// A scene object with a transform: track set, world matrix, positions and its place in the hierarchy.
#pragma once

#include <string>
#include <vector>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "scene/3d_object.h"
#include "scene/object_tracks.h"

class C3DObjectAnim : public C3DObject {
public:
    explicit C3DObjectAnim(const char* className = "C3DObjectAnim");

    // The position track's value at a time (in frames) when the track set has position keys; else
    // the zero vector (meshes answer their static position).
    virtual Vector3 GetPosition(float time) const;

    // Appends to the children and becomes the child's parent.
    void AddChild(C3DObjectAnim* child);
    // True when `other` is this object or one of its ancestors.
    bool IsSelfOrAncestor(const C3DObjectAnim* other) const;

    CObjectTracks* GetTracks() const { return m_tracks; }
    void SetTracks(CObjectTracks* tracks) { m_tracks = tracks; }
    bool HasPositionKeys() const { return m_tracks && !m_tracks->position.empty(); }

    C3DObjectAnim* GetParent() const { return m_parent; }
    const std::vector<C3DObjectAnim*>& GetChildren() const { return m_children; }

    Matrix16 world = Identity();
    Vector4 staticPosition;
    Vector4 currentPosition;
    Vector4 updatePosition;  // the position while the frame's transforms are built
    std::string pendingParentName;
    std::vector<std::string> pendingChildNames;
    bool updatedThisFrame = false;
    bool combinedThisFrame = false;

protected:
    CObjectTracks* m_tracks = nullptr;  // owned by the scene
    C3DObjectAnim* m_parent = nullptr;
    std::vector<C3DObjectAnim*> m_children;
};

inline Vector3 ToVector3(const Vector4& v) { return {v.x, v.y, v.z}; }
inline Vector4 ToVector4(const Vector3& v, float w = 0.0f) { return {v.x, v.y, v.z, w}; }
