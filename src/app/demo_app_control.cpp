// The player's hands on a playing show: seeking, pausing and stepping, their keys, and --watch reloads.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/part.h"
#include "engine/sound_system.h"
#include "engine/timeline.h"
#include "platform/events.h"
#include "platform/signals.h"
#include "render/bitmap_font.h"
#include "render/device.h"
#include "render/texture.h"
#include "resources/file.h"

namespace {
// Frames drawn (not shown) at the end of a seek, so that effects reading the drawn picture catch up.
constexpr long kDrawnLeadFrames = 5;
// Shows and hides the timeline along the bottom of the screen.
constexpr unsigned kTimelineOverlayKey = 'T';
}  // namespace

bool CDemoApp::PlayUnseenFrame(bool draw) {
    bool going = false;
    if (draw) {
        m_device->Clear(0);
        m_device->BeginScene();
        going = m_timeline->Advance();
        m_device->EndScene();
    } else {
        m_device->BeginScene();
        going = m_timeline->AdvanceWithoutDrawing();
        m_device->EndScene();
    }
    if (!going) return false;
#ifndef __EMSCRIPTEN__
    if (m_videoOut) {
        m_recording.SkipFrame();
        return true;
    }
#endif
    StepClockAfterFrame();
    return true;
}

bool CDemoApp::PlayUnseenFrames(long frames, long drawnAtEnd) {
    m_seeking = true;
    bool going = true;
    try {
        for (long frame = 0; frame < frames && going; ++frame) {
            if (QuitSignalReceived()) break;
            // The last few frames are drawn: effects that look at what was drawn before (a halo's fade
            // follows whether its lamp was hidden) then see the picture of a played frame.
            going = PlayUnseenFrame(frames - frame <= drawnAtEnd);
        }
    } catch (...) {
        m_seeking = false;
        throw;
    }
    m_seeking = false;
    return going;
}

void CDemoApp::SeekTo(int partNumber, float seconds, bool restartPart) {
    if (!m_timeline) return;
    // Seeking jumps inside the show: a recording would lose its continuity.
#ifndef __EMSCRIPTEN__
    if (m_videoOut && m_recording.GetRecordedFrames() > 0) return;
#endif
    const bool realTime = !m_fixedStep;
    const float frameRate = ClockFrameRate();
    if (realTime) CClock::SetFixedStep(true, frameRate);
    if (!m_videoOut) {
        m_recordedFrames = 0;
        CClock::SetFrame(0);
    }
    if (restartPart) {
        // A run given a seed starts each part with the same numbers, so a seek lands on the played picture.
        if (const auto& seed = GetCommandLineOptions().seed) CRandom::SetSeed(*seed);
        m_timeline->RestartAt(partNumber);
    }
    const long frames = std::lround(std::max(seconds, 0.0f) * frameRate);
    const bool going = PlayUnseenFrames(frames, kDrawnLeadFrames);
    if (realTime) {
        const float now = CClock::Now();
        CClock::SetFixedStep(false, m_frameRate);
        CClock::SetNow(now);
    }
    if (m_sound && !m_sound->IsRenderingOnDemand()) m_sound->FollowSeek(m_timeline->GetPartTime());
    if (m_paused) {
        // Paused, the frame sought is drawn once and held.
        m_pausedAt = CClock::Now();
        m_drawSought = true;
    }
    if (!going) ShowEnded();
}

void CDemoApp::FreezeClock() {
    if (!m_fixedStep) CClock::SetNow(m_pausedAt = CClock::Now());
}

void CDemoApp::StepWhilePaused() {
    // One frame on from the frozen time; fixed steps count their own frames.
    if (!m_fixedStep) CClock::SetNow(m_pausedAt + 1.0f / m_frameRate);
}

void CDemoApp::SetPaused(bool paused) {
    if (paused == m_paused) return;
    m_paused = paused;
    if (!m_fixedStep) {
        // A running clock held at speed 0; the playback speed comes back with it.
        if (paused) {
            m_speedBeforePause = CClock::GetSpeed();
            m_pausedAt = CClock::Now();
            CClock::SetSpeed(0.0f);
        } else {
            CClock::SetNow(m_pausedAt);
            CClock::SetSpeed(m_speedBeforePause);
        }
    }
    if (m_sound) m_sound->PauseOutput(paused);
}

void CDemoApp::SetPlaybackSpeed(float factor) {
    if (m_paused && !m_fixedStep) m_speedBeforePause = factor;
    else CClock::SetSpeed(factor);
}

float CDemoApp::ClockFrameRate() const {
#ifndef __EMSCRIPTEN__
    if (m_videoOut) return m_recording.GetFrameRate();
#endif
    return m_frameRate;
}

#ifndef __EMSCRIPTEN__
void CDemoApp::WatchShowFiles() {
    // Parts read their files as they load: new names join the watch as they appear.
    if (m_watchedNames == 0) m_watcher.Watch(std::vector<std::string>{m_configuration.scriptName});
    const std::set<std::string>& opened = OpenedFiles();
    if (opened.size() == m_watchedNames) return;
    m_watcher.Watch(opened);
    m_watchedNames = opened.size();
}
#endif

bool CDemoApp::ReloadShow(const std::vector<std::string>& changedNames) {
    if (!m_timeline || m_videoOut) return false;
    const int part = m_timeline->GetPartNumber();
    const float time = NextFrameTime();
    auto refuse = [this](const std::string& location, const std::exception& error) {
        m_reloadMessage = location.empty() ? error.what() : location + ": " + error.what();
        LogPrint("Reload : %s", m_reloadMessage.c_str());
        return false;
    };
    // Pictures are shared by name while any layer holds them: a changed one must be decoded from scratch, so
    // the old show lets go of its pictures first. One that no longer decodes is refused before that.
    bool picturesChanged = false;
    for (const std::string& name : changedNames) {
        if (!CTexture::IsPictureName(name)) continue;
        picturesChanged = true;
        try {
            std::vector<uint8_t> pixels;
            int width = 0, height = 0;
            CTexture::LoadGFX(name.c_str(), pixels, width, height);
        } catch (const std::exception& error) {
            return refuse("", error);
        }
    }
    // The clock as the old show uses it, to go on with it when the new one does not load.
    const bool realTime = !m_fixedStep;
    const unsigned int savedCount = m_recordedFrames;
    const unsigned int savedFrame = CClock::GetFrame();
    const float savedNow = CClock::Now();
    std::unique_ptr<CTimeline> previous = std::move(m_timeline);
    previous->LeaveOutputRunning();
    if (picturesChanged) {
        previous->Suspend();
        m_device->FlushDeferredReleases();
    }
    try {
        auto next = std::make_unique<CTimeline>(m_device.get());
        next->LeaveOutputRunning();
        next->LoadScript(m_configuration.scriptName);
        m_timeline = std::move(next);
        // A part gone from the script: its last part instead.
        const int count = std::max(1, m_timeline->GetPartCount());
        SeekTo(std::min(part, count), time, true);
    } catch (const std::exception& error) {
        // The script line whose event failed, when the new show got as far as playing one.
        std::string location;
        if (m_timeline && m_timeline->GetCurrentPart()) location = m_timeline->GetCurrentPart()->GetEventLocation();
        m_timeline = std::move(previous);
        m_recordedFrames = savedCount;
        if (realTime) {
            CClock::SetFixedStep(false, m_frameRate);
            CClock::SetNow(savedNow);
        } else {
            CClock::SetFrame(savedFrame);
        }
        if (picturesChanged) {
            try {
                SeekTo(part, time, true);
            } catch (const std::exception&) {
                // Nothing of the show loads now: the message stays on a black picture until a good save.
                m_timeline->Suspend();
            }
        }
        return refuse(location, error);
    }
    previous.reset();
    m_reloadMessage.clear();
    return true;
}

void CDemoApp::DrawReloadMessage() {
    if (m_reloadMessage.empty() || !m_font || m_videoOut) return;
    // Line by line from the top, cut to what a line of the screen holds.
    const int step = m_font->GetHeight() + 2;
    const int width = std::max(1, m_font->GetHeight() / 2);
    const size_t perLine = static_cast<size_t>(std::max(8, (m_device->GetWidth() - 8) / width));
    int y = 4;
    std::string text = "Reload failed: " + m_reloadMessage;
    for (size_t start = 0; start < text.size() && y + step < m_device->GetHeight(); start += perLine, y += step)
        m_font->Print(nullptr, 4, y, "%s", text.substr(start, perLine).c_str());
}

float CDemoApp::NextFrameTime() const {
    // The clock reads the time of the frame drawn last; a seek lands on the frame to come.
    const float time = m_timeline ? m_timeline->GetPartTime() : 0.0f;
    const float frameRate = ClockFrameRate();
    return time > 0.0f ? time + 1.0f / frameRate : 0.0f;
}

bool CDemoApp::HandleSeekKey(unsigned key) {
    if (!m_timeline || !m_timeline->GetCurrentPart()) return false;
    const int part = m_timeline->GetPartNumber();
    const float time = NextFrameTime();
    switch (key) {
        case kVkSpace: SetPaused(!m_paused); return true;
        case kTimelineOverlayKey: m_showTimelineOverlay = !m_showTimelineOverlay; return true;
        case kVkOemPeriod:
            if (m_paused) m_stepOnce = true;
            return true;
        case kVkLeft: SeekTo(part, std::max(0.0f, time - 1.0f), true); return true;
        case kVkRight: SeekTo(part, time + 1.0f, true); return true;
        case kVkHome: SeekTo(part, 0.0f, true); return true;
        case kVkPrior: SeekTo(std::max(1, part - 1), 0.0f, true); return true;
        case kVkNext:
            if (part < m_timeline->GetPartCount()) SeekTo(part + 1, 0.0f, true);
            return true;
        default: return false;
    }
}
