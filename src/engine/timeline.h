// The show: its parts played one after the other, and the flags the script sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/engine_object.h"
#include "engine/part.h"

class CBitmapFont;
class CRenderDevice;

class CTimeline : public CEngineObject {
public:
    explicit CTimeline(CRenderDevice* device);
    ~CTimeline() override;
    CTimeline(const CTimeline&) = delete;
    CTimeline& operator=(const CTimeline&) = delete;

    // Parses the script; writes ScriptLog.html when the script asks for it.
    void LoadScript(const std::string& path);
    // Starts the first part, or part N given by SetStartPart.
    void Start();
    // One frame; false when the show is over.
    bool Advance();
    // One frame with the device's draws discarded: everything time-driven advances as in Advance.
    bool AdvanceWithoutDrawing();
    // Leaves the current part and starts part N (1-based) afresh, as Start does; a seek plays on from there.
    void RestartAt(int partNumber);
    // Stops the part playing, so that nothing of it stays loaded; RestartAt starts a part again.
    void Suspend();
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    // A timeline that another replaces while the sound goes on (a reload) stops only its own music when it
    // goes, not every output.
    void LeaveOutputRunning() { m_leaveOutputRunning = true; }
    float GetPartTime() const;

    // 1 plays from the first part; the parts before N are neither loaded nor played.
    void SetStartPart(int partNumber) { m_startPart = partNumber; }
    int GetPartNumber() const { return m_partNumber; }
    CPart* GetCurrentPart() const;

    // Appends a new part; the parser fills it.
    CPart* NewPart();
    const std::vector<std::unique_ptr<CPart>>& GetParts() const { return m_parts; }
    CRenderDevice* GetDevice() const { return m_device; }
    // "font1.png" from the device's font cache: the part/time overlay prints with it.
    CBitmapFont* GetFont() const { return m_font; }

    void SetShowFps(bool on) { m_showFps = on; }
    void SetShowTime(bool on) { m_showTime = on; }
    void SetWriteScriptLog(bool on) { m_writeScriptLog = on; }
    void SetTimeStretch(bool on) { m_timeStretch = on; }
    void SetSoundBars(bool on) { m_soundBars = on; }
    bool GetShowFps() const { return m_showFps; }
    bool GetShowTime() const { return m_showTime; }
    bool GetWriteScriptLog() const { return m_writeScriptLog; }
    bool GetTimeStretch() const { return m_timeStretch; }
    bool GetSoundBars() const { return m_soundBars; }

    // The playback speed of a function key when TIMESTRETCH is on (F1..F12 as virtual-key codes);
    // 0 for a key that sets none.
    static float SpeedForKey(int virtualKey);
    // Sets the clock's speed for the key when time stretch is on; true when the key was one of them.
    bool HandleSpeedKey(int virtualKey);

private:
    CRenderDevice* m_device;
    CBitmapFont* m_font = nullptr;
    std::vector<std::unique_ptr<CPart>> m_parts;
    size_t m_current = 0;
    int m_partNumber = 1;
    int m_startPart = 1;
    bool m_started = false;
    bool m_leaveOutputRunning = false;
    bool m_showFps = false;
    bool m_showTime = false;
    bool m_writeScriptLog = false;
    bool m_timeStretch = false;
    bool m_soundBars = false;
};
