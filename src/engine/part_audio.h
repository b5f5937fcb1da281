// What a part asks of the sound system: its music and the sample that covers the next part's loading.
#pragma once

#include <cstddef>
#include <memory>

class CPart;

// The music a part started; destroying it stops the channels and frees the data.
class CPartMusic {
public:
    virtual ~CPartMusic() = default;
    // Frequency = the frequency read at start x the clock's playback speed; volume and pan stay.
    virtual void FollowSpeed(float speed) = 0;
};

// The thread that plays and fades the loading sample.
class CLoadingSample {
public:
    virtual ~CLoadingSample() = default;
    // The next part has loaded: fade the sample out. The part forgets the object right after.
    virtual void Finish() = 0;
    // The part that owns the sample is destroyed while it still plays.
    virtual void Abort() = 0;
};

class CPartAudio {
public:
    virtual ~CPartAudio() = default;
    // MUSICSTREAM and MODSTREAM of the part; null when it has neither.
    virtual std::unique_ptr<CPartMusic> StartMusic(const CPart& part) = 0;
    // Plays the NEXTLOAD_SAMPLE data (kept in memory by the part) with its fade-in.
    virtual std::shared_ptr<CLoadingSample> StartLoadingSample(const unsigned char* data, size_t size) = 0;
    // The timeline is destroyed: every output stops.
    virtual void StopAll() = 0;
};

// Installed by the application once the sound system exists; null means the show plays silently.
void SetPartAudio(CPartAudio* audio);
CPartAudio* GetPartAudio();
