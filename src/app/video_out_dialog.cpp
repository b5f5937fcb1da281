// Dialog 112, "Video Out session settings", and the compressor list.
#include "app/video_out_dialog.h"

#include <cstdio>

#include "base/error.h"

namespace {

using Kind = DialogControlKind;

// Asks for a recording's file name, frame rate and codec in two dialogs, one after the other.
// AskVideoOutSettings registers both templates before it opens either dialog. Each dialog fills
// its controls in OnInitDialog, and its OK handler copies them into members, which the getters
// hand out once the window has closed. Cancelling the first dialog is tolerated, cancelling the
// second raises an error.
constexpr size_t kMaxFileName = 1024;
// The order is that of the combo box: OnInitDialog adds the entries in this sequence and the OK
// handler uses the selected position as an index into it.
const VideoCodec kCodecs[] = {VideoCodec::Raw, VideoCodec::MotionJpeg, VideoCodec::Ffv1, VideoCodec::H264};

// The labels share the id -1 because nothing here addresses them; the edits are empty in the
// template and get their text in OnInitDialog.
DialogTemplate VideoOutTemplate() {
    return {kDialogVideoOut, "Video Out session settings", 360, 130,
            {
                {-1, Kind::Static, "FileName", 12, 15, 80, 18, 0, 0},
                {kControlVideoFileName, Kind::Edit, "", 96, 12, 252, 22, 0, 0},
                {-1, Kind::Static, "Frame Rate", 12, 47, 80, 18, 0, 0},
                {kControlVideoFrameRate, Kind::Edit, "", 96, 44, 80, 22, 0, 0},
                {-1, Kind::Static, "Fps", 184, 47, 40, 18, 0, 0},
                {kIdOkControl, Kind::DefaultButton, "OK", 150, 90, 90, 28, 0, 0},
                {kIdCancelControl, Kind::Button, "Cancel", 258, 90, 90, 28, 0, 0},
            }};
}

DialogTemplate CompressorTemplate() {
    return {kDialogVideoCompressor, "Video Compression", 300, 110,
            {
                {-1, Kind::Static, "Compressor:", 12, 15, 90, 18, 0, 0},
                {kControlVideoCompressor, Kind::ComboBox, "", 104, 12, 184, 22, 0, 0},
                {kIdOkControl, Kind::DefaultButton, "OK", 90, 70, 90, 28, 0, 0},
                {kIdCancelControl, Kind::Button, "Cancel", 198, 70, 90, 28, 0, 0},
            }};
}

}  // namespace

void RegisterVideoOutTemplates() {
    AddDialogTemplate(VideoOutTemplate());
    AddDialogTemplate(CompressorTemplate());
}

// Reads a leading number and ignores what follows, so "30 fps" gives 30. Text without a number
// makes sscanf return 0, and empty text EOF; the comparison with 1 catches both.
float ParseFrameRate(const std::string& text, float rate) {
    float value = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &value) != 1) return rate;
    if (!IsUsableFrameRate(value)) return rate;
    return value;
}

CVideoOutDialog::CVideoOutDialog(std::string initialFileName, float initialFrameRate)
    : m_initialFileName(std::move(initialFileName)), m_initialFrameRate(initialFrameRate) {
    // The cast holds because the handler is registered on this very object, so the dialog it
    // receives is a CVideoOutDialog.
    AddCommandHandler(kIdOkControl, [](CDialogBox& dialog) { static_cast<CVideoOutDialog&>(dialog).Accept(); });
}

bool CVideoOutDialog::OnInitDialog() {
    CDialogBox::OnInitDialog();
    char rate[32];
    // 25 is shown as "25.0", but 29.97 would become "30.0"; reading the text back below detects
    // the change and switches to the shorter general format.
    std::snprintf(rate, sizeof rate, "%.1f", m_initialFrameRate);
    // A rate given on the command line (29.97) must come back unchanged from the edit.
    if (ParseFrameRate(rate, 0.0f) != m_initialFrameRate) std::snprintf(rate, sizeof rate, "%g", m_initialFrameRate);
    m_window->SetItemText(kControlVideoFileName, m_initialFileName);
    m_window->SetItemText(kControlVideoFrameRate, rate);
    return true;
}

void CVideoOutDialog::Accept() {
    m_fileName = m_window->GetItemText(kControlVideoFileName).substr(0, kMaxFileName);
    // The fallback is the member, not the initial rate: if the dialog opened with 30 and the edit
    // holds "abc" at the first OK, the result is 25.
    m_frameRate = ParseFrameRate(m_window->GetItemText(kControlVideoFrameRate), m_frameRate);
}

// The codec passed in is also the answer when OK finds no valid selection.
CCompressorDialog::CCompressorDialog(VideoCodec initial) : m_codec(initial) {
    AddCommandHandler(kIdOkControl, [](CDialogBox& dialog) {
        auto& self = static_cast<CCompressorDialog&>(dialog);
        int selection = self.m_window->GetSelection(kControlVideoCompressor);
        // A negative position, as for no selection, or one past the table leaves the codec
        // unchanged.
        if (selection >= 0 && selection < static_cast<int>(std::size(kCodecs))) self.m_codec = kCodecs[selection];
    });
}

bool CCompressorDialog::OnInitDialog() {
    CDialogBox::OnInitDialog();
    // Emptying the list first keeps its positions equal to the table's indices.
    m_window->ResetList(kControlVideoCompressor);
    // A codec that is not in the table leaves the first entry selected.
    int selected = 0;
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        std::string name = VideoCodecName(kCodecs[i]);
        // The suffix changes only the label; the choice is read back by position, not by text.
        if (kCodecs[i] == VideoCodec::Raw) name += " (24-bit)";
        m_window->AddListItem(kControlVideoCompressor, name);
        if (kCodecs[i] == m_codec) selected = static_cast<int>(i);
    }
    m_window->SetSelection(kControlVideoCompressor, selected);
    return true;
}

VideoOutChoice AskVideoOutSettings(CMainWindow* parent, const std::string& initialFileName, float initialFrameRate,
                                   VideoCodec initialCodec) {
    RegisterVideoOutTemplates();
    CVideoOutDialog settings(initialFileName, initialFrameRate);
    // The result is not checked: after Cancel the recording goes on with an empty file name and
    // 25.0.
    settings.DoModal(nullptr, parent, kDialogVideoOut, "Video Out session settings");
    CCompressorDialog compressor(initialCodec);
    if (!compressor.DoModal(nullptr, nullptr, kDialogVideoCompressor, "Video Compression"))
        ThrowError("VideoOut : Undefined error while saving options.");
    return {settings.GetFileName(), settings.GetFrameRate(), compressor.GetCodec()};
}
