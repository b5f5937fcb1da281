// Decoding pictures ahead on one worker thread.
#include "render/picture_prefetch.h"

#include <algorithm>

#include "base/log.h"
#include "base/threads.h"
#include "render/texture.h"

// Decodes a list of pictures on one worker thread and hands them over by name. Start fills the
// list before the thread exists, and the other methods join the thread before touching the list,
// so it needs no lock. Destruction waits too, because the worker uses this object's members.
CPicturePrefetch::~CPicturePrefetch() { Wait(); }

void CPicturePrefetch::Start(const std::vector<std::string>& names) {
    // Joining first matters twice: the worker may still be walking the list, and assigning over a
    // joinable std::thread ends the program.
    Wait();
    m_pictures.clear();
    // The processor count is read from the system once: each read costs as much as a small scene's setup.
    static const bool secondProcessor = kWorkerThreads && std::thread::hardware_concurrency() >= 2;
    if (!secondProcessor) return;
    for (const std::string& name : names) {
        if (name.empty() || !CTexture::IsPictureName(name)) continue;
        bool listed = std::any_of(m_pictures.begin(), m_pictures.end(), [&](const Picture& p) { return p.name == name; });
        if (!listed) m_pictures.push_back(Picture{name, {}, 0, 0, false, {}});
    }
    if (m_pictures.empty()) return;
    // The worker alone writes the pictures until Wait joins it.
    m_worker = std::thread([this] {
        for (Picture& picture : m_pictures) {
            LogCaptureThisThread(&picture.logLines);
            try {
                picture.decoded = CTexture::LoadGFX(picture.name.c_str(), picture.pixels, picture.width, picture.height);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it becomes a
                // failed decode.
                picture.decoded = false;
            }
            LogCaptureThisThread(nullptr);
            if (!picture.decoded) std::vector<uint8_t>().swap(picture.pixels);
        }
    });
}

void CPicturePrefetch::Wait() {
    if (m_worker.joinable()) m_worker.join();
}

bool CPicturePrefetch::Take(const std::string& name, std::vector<uint8_t>& pixels, int& width, int& height) {
    Wait();
    for (Picture& picture : m_pictures) {
        if (picture.name != name || !picture.decoded) continue;
        for (const std::string& line : picture.logLines) LogPrint("%s", line.c_str());
        pixels = std::move(picture.pixels);
        width = picture.width;
        height = picture.height;
        // The pixels have been moved out, so a second Take of this name returns false.
        picture.decoded = false;
        return true;
    }
    return false;
}

void CPicturePrefetch::Clear() {
    Wait();
    m_pictures.clear();
}
