// A dialog drawn with Dear ImGui from its template: in its own SDL window, into an offscreen picture
// (tests), or with no picture at all (no display: the dialog answers from its defaults).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_templates.h"

struct ImGuiContext;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

enum class DialogSurface {
    Automatic,  // a window when a display exists, else none
    Offscreen,  // drawn into a picture in memory; input comes from the test driver
    None,       // nothing drawn
};

// Tests choose offscreen dialogs; the player leaves it automatic.
void SetDialogSurface(DialogSurface surface);

class CDialogWindow;
// Called once per frame of a modal offscreen dialog, before it is drawn; frame counts from 0.
using DialogTestDriver = std::function<void(CDialogWindow& dialog, int frame)>;
void SetDialogTestDriver(DialogTestDriver driver);

class CDialogWindow {
public:
    // The dialog's own procedure: window messages (kWmInitDialog, kWmCommand ...) go through it.
    using Procedure = std::function<intptr_t(CDialogWindow& dialog, unsigned message, uintptr_t wParam, intptr_t lParam)>;

    // Null when the resource has no template.
    static std::unique_ptr<CDialogWindow> Create(int resource, Procedure procedure, bool modal);
    ~CDialogWindow();
    CDialogWindow(const CDialogWindow&) = delete;
    CDialogWindow& operator=(const CDialogWindow&) = delete;

    const DialogTemplate& GetTemplate() const { return m_template; }
    bool HasScreenWindow() const { return m_window != nullptr; }
    bool IsOffscreen() const { return m_surface != nullptr; }

    // Sends a message to the dialog's procedure.
    intptr_t Send(unsigned message, uintptr_t wParam, intptr_t lParam);

    // Runs until EndDialog; returns its result. Without a picture the default button is pressed once, and a
    // dialog that does not end then answers 0. An offscreen dialog that never ends answers 0 after many frames.
    int RunModal();
    void EndDialog(int result);
    bool IsEnded() const { return m_ended; }
    int GetResult() const { return m_result; }

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_title; }
    void Show(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetTopMost(bool topMost);
    // Places the window beside the given screen rectangle: right of it when the display has room, else left,
    // else at the display's top-left corner.
    void PlaceBeside(int left, int top, int right, int bottom);

    // Controls.
    bool HasControl(int id) const;
    void SetItemText(int id, const std::string& text);
    std::string GetItemText(int id) const;
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;
    void EnableItem(int id, bool enabled);
    void ShowItem(int id, bool visible);
    void SetMonospace(int id, bool monospace);
    void ResetList(int id);
    int AddListItem(int id, const std::string& text);
    std::vector<std::string> GetListItems(int id) const;
    void SetSelection(int id, int index);
    int GetSelection(int id) const;
    void SetLines(int id, const std::vector<std::string>& lines);
    void SetImage(int id, int width, int height, const std::vector<uint32_t>& rgba);

    // Draws one frame now (modeless dialogs draw when their content changed or events came).
    void Render();

    // Offscreen pictures and injected input, for tests.
    int GetPictureWidth() const { return m_template.width; }
    int GetPictureHeight() const { return m_template.height; }
    // 0xAARRGGBB pixels of the last frame drawn offscreen; empty otherwise.
    std::vector<uint32_t> ReadPicture() const;
    bool SavePicture(const std::string& pngPath) const;
    void InjectMouse(int x, int y, bool leftDown);
    void InjectKey(unsigned virtualKey);
    void InjectText(const std::string& text);
    // Queues a click on the centre of a control: down on the next frame, up on the one after.
    void ClickControl(int id);

private:
    struct ControlState;
    struct InputStep;

    CDialogWindow() = default;
    ControlState* Find(int id);
    const ControlState* Find(int id) const;
    void Command(int id, unsigned notification);
    void HandleSdlEvent(const SDL_Event& event);
    void DrawControlsInto(std::vector<std::pair<int, unsigned>>& commands);
    void ApplyInput();
    void DefaultButtonPressed();

    DialogTemplate m_template;
    Procedure m_procedure;
    std::string m_title;
    bool m_modal = false;
    bool m_visible = true;
    bool m_ended = false;
    int m_result = 0;
    bool m_dirty = true;
    std::vector<std::unique_ptr<ControlState>> m_controls;  // in template order

    ImGuiContext* m_imgui = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_fontTexture = nullptr;
    std::deque<std::unique_ptr<InputStep>> m_input;
    std::vector<unsigned> m_pendingKeys;
    int m_mouseX = -1;
    int m_mouseY = -1;
    bool m_mouseDown = false;
    double m_lastFrameTime = 0.0;
};
