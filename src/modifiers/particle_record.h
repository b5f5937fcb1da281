// Particle records and the bouncing-fountain record with its launch, flight and bounce, for every
// modifier that sprays particles from an object; and a fixed pool that never grows past its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/math/vector.h"

// A drifting, spraying or sparkling particle; times are the modifier's local time.
struct ParticleRecord {
    Vector4 position;
    Vector3 velocity;
    float spin = 0.0f;
    float size = 0.0f;
    float birth = 0.0f;
    float lifetime = 0.0f;
    float alpha = 0.0f;
};

// A particle thrown up from an origin that falls back, bounces and fades.
struct BounceRecord {
    uint8_t bounced = 0;
    Vector4 position;  // where it is now
    Vector4 velocity;  // its velocity now
    Vector4 origin;    // where the current flight started
    Vector3 startVelocity;
    float birth = 0.0f;      // start of the current flight
    float lifetime = 0.0f;
    float lifeStart = 0.0f;  // start of the fade, kept across bounces
    float alpha = 0.0f;
};

// How a fountain throws: the horizontal spread on x and z, the vertical speed factor, the bias
// added to the start velocity (x and z only) and the life a record gets before the random shortening.
struct BounceLaunch {
    float amplitudeX = 0.0f;
    float amplitudeZ = 0.0f;
    float velocity = 0.0f;
    Vector3 bias;
    float lifetime = 1.0f;
};

// (lifetime - age) / lifetime: 1 at birth, 0 at the end of life; a record without a life is spent.
float FadeAlpha(float lifetime, float age);

// A new flight from origin at time: azimuth 2 pi u, polar angle pi/4 u', vertical speed
// cos(polar) u'' velocity; flag clear, alpha 1, lifetime L (1 - r / 2); birth and life start = time.
void LaunchBounce(BounceRecord& record, const Vector3& origin, const BounceLaunch& launch, float time);

// The flight at time under the gravity (1.2 times stronger once bounced): alpha, position, velocity.
void FlyBounce(BounceRecord& record, float time, float gravity);

// After drawing: below the floor, a spent record that has bounced is launched again from origin,
// any other bounces (0.9 of its upward throw the first time, 0.8 after) with its fading alpha.
void LandBounce(BounceRecord& record, float time, float floor, const Vector3& origin, const BounceLaunch& launch);

// A fixed number of records allocated once; adding to a full pool drops the record.
template <class Record>
class ParticlePool {
public:
    // Room for capacity records, none live.
    void Reserve(size_t capacity) {
        m_records.assign(capacity, Record{});
        m_live = 0;
    }
    // A fresh record, or null when the pool is full (the new particle is dropped).
    Record* Add() {
        if (m_live == m_records.size()) return nullptr;
        m_records[m_live] = Record{};
        return &m_records[m_live++];
    }
    void Clear() { m_live = 0; }
    void Free() {
        m_records.clear();
        m_records.shrink_to_fit();
        m_live = 0;
    }

    size_t Size() const { return m_live; }
    size_t Capacity() const { return m_records.size(); }
    bool Empty() const { return m_live == 0; }
    Record& operator[](size_t index) { return m_records[index]; }
    const Record& operator[](size_t index) const { return m_records[index]; }
    Record* begin() { return m_records.data(); }
    Record* end() { return m_records.data() + m_live; }
    const Record* begin() const { return m_records.data(); }
    const Record* end() const { return m_records.data() + m_live; }

private:
    std::vector<Record> m_records;
    size_t m_live = 0;
};
