// Key tracks of an animated object and their evaluation at a time given in frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math/quaternion.h"
#include "base/math/vector.h"

// A frame number and up to six values; a track uses the first one, three, four or six of them.
struct Key {
    uint32_t frame = 0;
    std::array<float, 6> values{};
};

// Keys in file order (files give them in rising frame order; they are not sorted), and the key the last
// evaluation found: frames follow one another, so the next evaluation most often falls in the same
// segment, which is then found without a search.
struct Track : std::vector<Key> {
    using std::vector<Key>::vector;
    Track() = default;
    Track(std::vector<Key> keys) : std::vector<Key>(std::move(keys)) {}

    mutable size_t lastFound = 0;
};

class CObjectTracks {
public:
    explicit CObjectTracks(std::string name = {}) : m_name(std::move(name)) {}

    const std::string& GetName() const { return m_name; }

    Track position;   // 3 values
    Track rotation;   // quaternion x, y, z, w (the first 4 of 6)
    Track scale;      // 3 values
    Track roll;       // 1 value
    Track fov;        // 1 value
    Track color;      // 3 values
    Track outerCone;  // 1 value, radians
    Track innerCone;  // 1 value, radians

private:
    std::string m_name;
};

// Catmull-Rom through the keys; before the first key the curve is extrapolated, after the last key
// the last key's value holds. Every component of the keys is interpolated. An empty track gives zeros.
// Keys are searched as the rising sequence files give; keys out of order still give a value of the
// track, never a read outside it.
inline std::array<float, 6> EvaluateTrack(const Track& track, float time);
// The same curve for the first one or three components alone.
inline float EvaluateScalar(const Track& track, float time);
inline Vector3 EvaluateVector(const Track& track, float time);
// Spherical interpolation between the keys around the time; past the last key, the last key.
// An empty track gives the identity rotation.
inline Quaternion EvaluateRotation(const Track& track, float time);

#include "scene/track_evaluation.h"
