// Pictures decoded on a worker thread while the caller goes on with other work: a scene decodes its
// textures while its meshes are built. The file system and the log belong to the caller's thread, so
// the caller opens no file between Start and Wait (the destructor waits too), and what the decoders
// log is logged when the picture is taken.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class CPicturePrefetch {
public:
    CPicturePrefetch() = default;
    CPicturePrefetch(const CPicturePrefetch&) = delete;
    CPicturePrefetch& operator=(const CPicturePrefetch&) = delete;
    ~CPicturePrefetch();

    // Starts decoding each named picture once, in order, each name as a texture hands it to
    // CTexture::LoadGFX. Names no loader reads are left out. On a single processor nothing starts.
    void Start(const std::vector<std::string>& names);
    // Returns once the worker is done.
    void Wait();
    // Hands over a picture decoded ahead, once, and logs what its decoder logged. False when there is
    // none, a failed decode included: the caller then decodes it itself and meets the error in its place.
    bool Take(const std::string& name, std::vector<uint8_t>& pixels, int& width, int& height);
    // Drops whatever was not taken.
    void Clear();

private:
    struct Picture {
        std::string name;
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        bool decoded = false;
        std::vector<std::string> logLines;
    };
    std::vector<Picture> m_pictures;
    std::thread m_worker;
};
