// The recording's settings: dialog 112 (file name and frame rate) and the compressor choice.
#pragma once

#include <string>

#include "app/dialog_box.h"
#include "platform/video_writer.h"

constexpr int kControlVideoFileName = 1018;
constexpr int kControlVideoFrameRate = 1019;
// The compressor dialog, our stand-in for the system's compression-options dialog.
constexpr int kDialogVideoCompressor = 121;
constexpr int kControlVideoCompressor = 1030;

// Puts both templates into the table of dialog templates (again does no harm).
void RegisterVideoOutTemplates();

class CVideoOutDialog : public CDialogBox {
public:
    // The edits start with these texts; without a display the dialog answers with them (--video-out, --fps).
    explicit CVideoOutDialog(std::string initialFileName = "Video.avi", float initialFrameRate = 25.0f);

    bool OnInitDialog() override;

    // Empty and 25.0 until the dialog ends with OK.
    const std::string& GetFileName() const { return m_fileName; }
    float GetFrameRate() const { return m_frameRate; }

private:
    void Accept();

    std::string m_initialFileName;
    float m_initialFrameRate;
    std::string m_fileName;
    float m_frameRate = 25.0f;
};

// Uncompressed, Motion JPEG, FFV1 or H.264; the list starts on `initial` (--codec).
class CCompressorDialog : public CDialogBox {
public:
    explicit CCompressorDialog(VideoCodec initial = VideoCodec::Raw);
    bool OnInitDialog() override;
    VideoCodec GetCodec() const { return m_codec; }

private:
    VideoCodec m_codec;
};

// The text of the frame-rate edit as a rate: "%f", and text that gives no usable rate (none, 0 or less,
// above 1000) leaves `rate` as it is.
float ParseFrameRate(const std::string& text, float rate);

// Both dialogs in turn, as the recording starts. A cancelled compressor dialog stops the player with
// "VideoOut : Undefined error while saving options.".
struct VideoOutChoice {
    std::string fileName;
    float frameRate = 25.0f;
    VideoCodec codec = VideoCodec::Raw;
};
VideoOutChoice AskVideoOutSettings(CMainWindow* parent, const std::string& initialFileName, float initialFrameRate,
                                   VideoCodec initialCodec);
