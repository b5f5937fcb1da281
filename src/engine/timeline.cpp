// The timeline: script loading, the part sequence and the playback-speed keys.
#include "engine/timeline.h"

#include "base/clock.h"
#include "base/error.h"
#include "engine/part_audio.h"
#include "engine/script_log.h"
#include "engine/script_parser.h"
#include "render/device.h"

namespace {

// Not owned: this code never deletes it, and it stays null until SetPartAudio is called, so users
// must test it.
CPartAudio* g_partAudio = nullptr;

constexpr float kDeferredReleaseInterval = 0.2f;

// Virtual-key codes of the function keys.
constexpr int kKeyF1 = 0x70;

}  // namespace

void SetPartAudio(CPartAudio* audio) { g_partAudio = audio; }
CPartAudio* GetPartAudio() { return g_partAudio; }

CTimeline::CTimeline(CRenderDevice* device) : m_device(device) {
    if (m_device) m_font = m_device->GetFont("font1.png");
}

CTimeline::~CTimeline() {
    CPartAudio* audio = GetPartAudio();
    if (audio && !m_leaveOutputRunning) audio->StopAll();
    m_parts.clear();
}

CPart* CTimeline::NewPart() {
    m_parts.push_back(std::make_unique<CPart>(m_device));
    return m_parts.back().get();
}

void CTimeline::LoadScript(const std::string& path) {
    {
        // The inner scope destroys the parser before the log is written, so whatever its
        // destructor does is done by then.
        CScriptParser parser(this);
        parser.Parse(path);
    }
    if (m_writeScriptLog) WriteScriptLog(*this, "ScriptLog.html");
}

void CTimeline::Start() {
    if (m_device) m_device->SetDeferredRelease(true, kDeferredReleaseInterval);
    if (m_parts.empty()) ThrowUserError("Nothing to be done... check for some missing PART block.");
    // Zero needs the signed test: cast to size_t it would pass the size check, and m_startPart - 1
    // would then wrap to a huge index.
    if (m_startPart < 1 || static_cast<size_t>(m_startPart) > m_parts.size()) {
        ThrowUserError("Cannot start at part %d: the script has %d parts.", m_startPart, static_cast<int>(m_parts.size()));
    }
    m_current = static_cast<size_t>(m_startPart - 1);
    m_started = true;
    m_parts[m_current]->Start();
    m_partNumber = m_startPart;
}

CPart* CTimeline::GetCurrentPart() const {
    if (!m_started || m_current >= m_parts.size()) return nullptr;
    return m_parts[m_current].get();
}

bool CTimeline::Advance() {
    CPart* part = GetCurrentPart();
    if (!part) return false;
    if (part->Update()) return true;
    part->Stop();
    if (part->IsEndOfShow()) return false;
    // The loading sample moves from the stopped part to the next one before that one starts, so a
    // load under way is not lost at the change.
    std::shared_ptr<CLoadingSample> sample = part->TakeLoadingSample();
    ++m_current;
    ++m_partNumber;
    // m_current now lies past the end, so GetCurrentPart gives null and later calls return false
    // as well.
    if (m_current >= m_parts.size()) return false;
    CPart* next = m_parts[m_current].get();
    next->HandOverLoadingSample(std::move(sample));
    if (m_device) m_device->FlushDeferredReleases();
    next->Start();
    return true;
}

bool CTimeline::AdvanceWithoutDrawing() {
    if (!m_device) return Advance();
    // The earlier setting is restored rather than plain false, on a throw too, so a caller that
    // already discards draws keeps doing so.
    const bool wasDiscarded = m_device->AreDrawsDiscarded();
    m_device->SetDrawsDiscarded(true);
    try {
        bool going = Advance();
        m_device->SetDrawsDiscarded(wasDiscarded);
        return going;
    } catch (...) {
        m_device->SetDrawsDiscarded(wasDiscarded);
        throw;
    }
}

void CTimeline::Suspend() {
    if (CPart* part = GetCurrentPart()) {
        // Unlike in Advance, no next part takes the loading sample, so it is aborted instead of
        // handed over.
        part->AbortLoadingSample();
        part->Stop();
    }
    m_started = false;
}

void CTimeline::RestartAt(int partNumber) {
    // Checked before Suspend, so a bad number throws while the current part is still playing.
    if (partNumber < 1 || static_cast<size_t>(partNumber) > m_parts.size()) {
        ThrowUserError("Cannot start at part %d: the script has %d parts.", partNumber, static_cast<int>(m_parts.size()));
    }
    Suspend();
    m_startPart = partNumber;
    if (m_device) m_device->FlushDeferredReleases();
    Start();
}

float CTimeline::GetPartTime() const {
    CPart* part = GetCurrentPart();
    return part ? part->GetTime() : 0.0f;
}

float CTimeline::SpeedForKey(int virtualKey) {
    // Indexed from F1: F5 is index 4 and gives 10, F6 gives 0.5. F10 and F11 hold 0, which
    // HandleSpeedKey takes as no speed key.
    static const float kSpeeds[12] = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 0.5f, 0.25f, 0.1f, 0.05f, 0.0f, 0.0f, 10.0f};
    int index = virtualKey - kKeyF1;
    if (index < 0 || index >= 12) return 0.0f;
    return kSpeeds[index];
}

bool CTimeline::HandleSpeedKey(int virtualKey) {
    if (!m_timeStretch) return false;
    float speed = SpeedForKey(virtualKey);
    if (speed <= 0.0f) return false;
    CClock::SetSpeed(speed);
    return true;
}
