// A dialog drawn with Dear ImGui from its template, on SDL's software renderer (in a window or offscreen).
#include "platform/dialog_renderer.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "platform/dialog_window_state.h"
#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
// Builds dialogs from templates, runs them and gives their procedures access to the controls.
// Create copies the template into control states and picks a memory surface, a window or neither,
// and only a dialog with a renderer gets an ImGui context and fonts. RunModal draws frames until
// EndDialog is called, while a modeless window is drawn from the event pump. SDL events and
// injected steps feed ImGui's input, and what the user does comes back to the procedure through
// Command and Send. Most setters find a control by id, change its state and set m_dirty, which
// asks for a redraw.
DialogSurface g_surfaceMode = DialogSurface::Automatic;
// Called by RunModal before each offscreen frame. While one is set, RunModal no longer presses the
// default button by itself.
DialogTestDriver g_testDriver;

// An offscreen dialog that nobody ends gives up after this many frames rather than running for ever.
constexpr int kOffscreenFrameLimit = 2000;
constexpr float kFontSize = 15.0f;

// Fontconfig answers with its closest match, so the file may belong to another family than the one
// asked for. An empty result makes the caller use ImGui's built-in font.
std::string FindFontFile(const char* family) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return path;
    // Both substitutions have to be applied to the pattern before FcFontMatch for the match to be
    // right.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            // The name belongs to the match, so it is copied before the match is destroyed.
            std::string candidate = reinterpret_cast<const char*>(file);
            // ImGui reads TrueType and OpenType outlines only.
            if (candidate.ends_with(".ttf") || candidate.ends_with(".otf")) path = candidate;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

// Read when a dialog is created; those that already exist keep the surface they have.
void SetDialogSurface(DialogSurface surface) { g_surfaceMode = surface; }

void SetDialogTestDriver(DialogTestDriver driver) { g_testDriver = std::move(driver); }

// Returns null only for an unknown template. If no surface or renderer can be made the dialog is
// still returned, and RunModal then answers it without drawing.
std::unique_ptr<CDialogWindow> CDialogWindow::Create(int resource, Procedure procedure, bool modal) {
    const DialogTemplate* found = FindDialogTemplate(resource);
    if (!found) return nullptr;
    std::unique_ptr<CDialogWindow> dialog(new CDialogWindow());
    dialog->m_template = *found;
    dialog->m_procedure = std::move(procedure);
    dialog->m_title = found->title;
    dialog->m_modal = modal;
    for (const DialogControl& control : found->controls) {
        auto state = std::make_unique<ControlState>();
        state->control = control;
        state->text = control.label;
        state->enabled = (control.style & kControlDisabled) == 0;
        state->visible = (control.style & kControlHidden) == 0;
        state->monospace = (control.style & kControlMonospace) != 0;
        dialog->m_controls.push_back(std::move(state));
    }

    int width = found->width;
    int height = found->height;
    bool offscreen = g_surfaceMode == DialogSurface::Offscreen;
    // The order of the test means video is started only in Automatic mode, never for an offscreen
    // dialog.
    bool onScreen = g_surfaceMode == DialogSurface::Automatic && InitVideo();
    if (offscreen) {
        // ReadPicture copies the pixels as 32-bit values and relies on this format.
        dialog->m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (dialog->m_surface) dialog->m_renderer = SDL_CreateSoftwareRenderer(dialog->m_surface);
    } else if (onScreen) {
        // Software drawing into the window's surface: no GL context that could disturb the render device's.
        dialog->m_window = SDL_CreateWindow(dialog->m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                            width, height, SDL_WINDOW_SHOWN);
        if (dialog->m_window) dialog->m_renderer = SDL_CreateRenderer(dialog->m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (dialog->m_renderer) {
        // Creating a dialog must not change which ImGui context its caller is using, so the old
        // one is put back below, even if it was null.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        dialog->m_imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(dialog->m_imgui);
        ImGuiIO& io = ImGui::GetIO();
        // Null names keep ImGui from writing its settings and log files.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        // ImGui looks these values up in KeysDown, which HandleSdlEvent fills by scancode; the two
        // have to use the same numbering.
        io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
        io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
        io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
        io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
        io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
        io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
        io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
        io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
        io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
        io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
        io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
        ImGui::StyleColorsLight();
        ImGui::GetStyle().WindowRounding = 0.0f;
        ImGui::GetStyle().WindowBorderSize = 0.0f;

        // Looked up once per process; later dialogs reuse the paths.
        static const std::string sans = FindFontFile("Liberation Sans");
        static const std::string mono = FindFontFile("Liberation Mono");
        // Each font that fails to load is replaced by the default one, so the atlas gets two
        // entries and the monospace font stays at index 1, where DrawControlsInto looks for it.
        if (sans.empty() || !io.Fonts->AddFontFromFileTTF(sans.c_str(), kFontSize)) io.Fonts->AddFontDefault();
        if (mono.empty() || !io.Fonts->AddFontFromFileTTF(mono.c_str(), kFontSize - 1.0f)) io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int atlasWidth = 0;
        int atlasHeight = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
        // On a little-endian machine ABGR8888 lies in memory as red, green, blue, alpha, the order
        // ImGui delivers.
        dialog->m_fontTexture = SDL_CreateTexture(dialog->m_renderer, SDL_PIXELFORMAT_ABGR8888,
                                                  SDL_TEXTUREACCESS_STATIC, atlasWidth, atlasHeight);
        if (dialog->m_fontTexture) {
            SDL_UpdateTexture(dialog->m_fontTexture, nullptr, pixels, atlasWidth * 4);
            SDL_SetTextureBlendMode(dialog->m_fontTexture, SDL_BLENDMODE_BLEND);
        }
        // ImGui hands this value back with its text commands, and RenderDrawData casts it to the
        // SDL texture again.
        io.Fonts->SetTexID(static_cast<ImTextureID>(dialog->m_fontTexture));
        ImGui::SetCurrentContext(previous);
    }
    if (dialog->m_window) {
        // The callbacks keep a plain pointer. It stays right when the unique_ptr is moved, because
        // the dialog itself does not move, and the destructor unregisters both.
        CDialogWindow* self = dialog.get();
        RegisterSdlEventHandler(SDL_GetWindowID(dialog->m_window),
                                [self](const SDL_Event& event) { self->HandleSdlEvent(event); });
        // A modal dialog is drawn by its own loop. A modeless one has none, so it redraws as
        // events are pumped, and only if it is visible and something changed.
        if (!modal) {
            AddPumpListener(self, [self]() {
                if (self->m_dirty && self->m_visible) self->Render();
            });
        }
    }
    return dialog;
}

// The order matters: callbacks go first because they point at this object, the window's id is read
// while the window exists, and textures go before the renderer that made them, which goes before
// its window or surface.
CDialogWindow::~CDialogWindow() {
    RemovePumpListener(this);
    for (auto& state : m_controls) {
        if (state->image) SDL_DestroyTexture(state->image);
    }
    if (m_window) UnregisterSdlEventHandler(SDL_GetWindowID(m_window));
    if (m_fontTexture) SDL_DestroyTexture(m_fontTexture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_imgui) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::DestroyContext(m_imgui);
        // If this dialog's context was the current one, putting it back would leave ImGui pointing
        // at a destroyed context.
        if (previous != m_imgui) ImGui::SetCurrentContext(previous);
    }
}

// Marks the dialog for redrawing on every message, since the procedure may change anything.
// Without a procedure the answer is 0.
intptr_t CDialogWindow::Send(unsigned message, uintptr_t wParam, intptr_t lParam) {
    m_dirty = true;
    return m_procedure ? m_procedure(*this, message, wParam, lParam) : 0;
}

// Only notes the result; the loop in RunModal stops when it next checks m_ended, so the rest of
// the handler still runs. A second call replaces the result.
void CDialogWindow::EndDialog(int result) {
    m_ended = true;
    m_result = result;
}

// Sends the click of the first enabled default button straight to the procedure, without the
// mouse. If there is none, it sends kIdOk, even when the template has no such control.
void CDialogWindow::DefaultButtonPressed() {
    for (const DialogControl& control : m_template.controls) {
        const ControlState* state = Find(control.id);
        if (control.kind == DialogControlKind::DefaultButton && state && state->enabled) {
            Command(control.id, kBnClicked);
            return;
        }
    }
    Command(kIdOk, kBnClicked);
}

// Runs in one of three ways: without a renderer the default button is pressed once, offscreen a
// limited number of frames is drawn, and in a window the loop lasts until the dialog ends. Where
// the procedure does not end it, the result is 0.
int CDialogWindow::RunModal() {
    if (!m_renderer) {
        DefaultButtonPressed();
        if (!m_ended) EndDialog(0);
        return m_result;
    }
    if (m_surface) {
        for (int frame = 0; !m_ended && frame < kOffscreenFrameLimit; ++frame) {
            // The driver goes first, so what it injects is taken up by the Render of the same
            // frame, and a dialog it ends is not drawn again.
            if (g_testDriver) g_testDriver(*this, frame);
            if (m_ended) break;
            Render();
            // Without a driver the dialog is drawn once and then answered, and the press is
            // repeated each frame until the procedure accepts it.
            if (!g_testDriver) DefaultButtonPressed();
        }
        if (!m_ended) EndDialog(0);
        return m_result;
    }
    // Drawn while something changes and for a few frames after (ImGui settles hover and press states);
    // an untouched dialog costs nothing.
    int framesToDraw = 3;
    while (!m_ended) {
        PumpEvents();
        if (SystemQuitRequested() && !m_ended) EndDialog(0);
        if (m_ended) break;
        // Render clears m_dirty, so a single mouse move gives three frames and then rest, unless a
        // command sent by Render marks the dialog again.
        if (m_dirty) framesToDraw = 3;
        if (framesToDraw > 0) {
            Render();
            --framesToDraw;
            SDL_Delay(15);
        } else {
            SDL_Delay(30);
        }
    }
    return m_result;
}

void CDialogWindow::SetTitle(const std::string& title) {
    m_title = title;
    if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
}

// The flag is kept even without a window. For a modeless dialog it also stops the pump listener
// from drawing while hidden.
void CDialogWindow::Show(bool visible) {
    m_visible = visible;
    m_dirty = true;
    if (!m_window) return;
    if (visible) {
        SDL_ShowWindow(m_window);
    } else {
        SDL_HideWindow(m_window);
    }
}

void CDialogWindow::SetTopMost(bool topMost) {
    if (m_window) SDL_SetWindowAlwaysOnTop(m_window, topMost ? SDL_TRUE : SDL_FALSE);
}

// Tries the right side of the given rectangle, then the left, then the display's left edge. On a
// display from 0 to 1920 with a dialog 300 wide, a right edge of 1600 gives x = 1608; with right
// at 1800 and left at 500 it gives 500 - 300 - 8 = 192.
void CDialogWindow::PlaceBeside(int left, int top, int right, int bottom) {
    if (!m_window) return;
    SDL_Rect display{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &display) != 0) return;
    int width = m_template.width;
    int x = display.x;
    if (right + width <= display.x + display.w) {
        x = right + 8;
    } else if (left - width - 8 >= display.x) {
        x = left - width - 8;
    }
    // Moves the dialog up until its bottom fits: at height 400 on a display of 1080, a top of 900
    // becomes 680. The outer max wins for a dialog taller than the display, so its top stays in
    // view.
    int y = std::max(display.y, std::min(top, display.y + display.h - m_template.height));
    (void)bottom;
    SDL_SetWindowPosition(m_window, x, y);
}

CDialogWindow::ControlState* CDialogWindow::Find(int id) {
    // Labels (-1) may repeat and are never looked up.
    if (id == -1) return nullptr;
    // The first control with the id wins. The pointer stays good for the dialog's life, because
    // each state has its own allocation and the list is filled only in Create.
    for (auto& state : m_controls) {
        if (state->control.id == id) return state.get();
    }
    return nullptr;
}

const CDialogWindow::ControlState* CDialogWindow::Find(int id) const {
    // The cast lets both versions share one search, which changes nothing.
    return const_cast<CDialogWindow*>(this)->Find(id);
}

bool CDialogWindow::HasControl(int id) const { return Find(id) != nullptr; }

void CDialogWindow::SetItemText(int id, const std::string& text) {
    if (ControlState* state = Find(id)) {
        state->text = text;
        // An emptied buffer makes the next frame refill it from text; otherwise an edit would go
        // on showing the old content.
        state->buffer.clear();
        m_dirty = true;
    }
}

std::string CDialogWindow::GetItemText(int id) const {
    const ControlState* state = Find(id);
    if (!state) return "";
    // Once an edit has been drawn, its buffer holds what the user sees, ended by a zero; before
    // that only text exists.
    if (!state->buffer.empty()) return state->buffer.data();
    return state->text;
}

void CDialogWindow::SetChecked(int id, bool checked) {
    ControlState* state = Find(id);
    if (!state) return;
    // Checking a radio button first clears its whole group, itself included, and then sets it
    // below. Unchecking touches only the button named. No command is sent either way.
    if (checked && state->control.kind == DialogControlKind::RadioButton) {
        for (auto& entry : m_controls) {
            ControlState& other = *entry;
            if (other.control.kind == DialogControlKind::RadioButton && other.control.group == state->control.group) {
                other.checked = false;
            }
        }
    }
    state->checked = checked;
    m_dirty = true;
}

bool CDialogWindow::IsChecked(int id) const {
    const ControlState* state = Find(id);
    return state && state->checked;
}

void CDialogWindow::EnableItem(int id, bool enabled) {
    if (ControlState* state = Find(id)) state->enabled = enabled;
    m_dirty = true;
}

void CDialogWindow::ShowItem(int id, bool visible) {
    if (ControlState* state = Find(id)) state->visible = visible;
    m_dirty = true;
}

void CDialogWindow::SetMonospace(int id, bool monospace) {
    if (ControlState* state = Find(id)) state->monospace = monospace;
    m_dirty = true;
}

void CDialogWindow::ResetList(int id) {
    if (ControlState* state = Find(id)) {
        state->items.clear();
        // Has to go with the clearing: the combo box reads the item at any selection that is not
        // negative.
        state->selection = -1;
    }
    m_dirty = true;
}

// Returns the new item's position, 0 for the first, or -1 for an unknown control. The selection is
// left alone.
int CDialogWindow::AddListItem(int id, const std::string& text) {
    ControlState* state = Find(id);
    if (!state) return -1;
    state->items.push_back(text);
    m_dirty = true;
    return static_cast<int>(state->items.size()) - 1;
}

std::vector<std::string> CDialogWindow::GetListItems(int id) const {
    const ControlState* state = Find(id);
    return state ? state->items : std::vector<std::string>{};
}

void CDialogWindow::SetSelection(int id, int index) {
    ControlState* state = Find(id);
    if (!state) return;
    // An index outside the list clears the selection: with three items 2 is kept and 3 becomes -1.
    // Items must therefore be added before one is selected.
    state->selection = (index >= 0 && index < static_cast<int>(state->items.size())) ? index : -1;
    m_dirty = true;
}

int CDialogWindow::GetSelection(int id) const {
    const ControlState* state = Find(id);
    return state ? state->selection : -1;
}

void CDialogWindow::SetLines(int id, const std::vector<std::string>& lines) {
    ControlState* state = Find(id);
    if (!state) return;
    state->lines = lines;
    state->scrollToEnd = true;
    m_dirty = true;
}

// Ignores a call without a renderer or with too few pixels, leaving the former picture in place:
// 64 by 64 needs 4096 entries, and SDL would read beyond a shorter list. The control owns the
// texture, which is freed here on replacement or in the destructor.
void CDialogWindow::SetImage(int id, int width, int height, const std::vector<uint32_t>& rgba) {
    ControlState* state = Find(id);
    if (!state || !m_renderer || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return;
    }
    if (state->image) SDL_DestroyTexture(state->image);
    // Red sits in the lowest byte of each value, so 0xFF0000FF is opaque red.
    state->image = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (state->image) {
        SDL_UpdateTexture(state->image, nullptr, rgba.data(), width * 4);
        SDL_SetTextureBlendMode(state->image, SDL_BLENDMODE_BLEND);
    }
    m_dirty = true;
}

void CDialogWindow::Command(int id, unsigned notification) {
    Send(kWmCommand, MakeWParam(static_cast<unsigned>(id), notification), 0);
}

// Translates an SDL event for ImGui, which acts on it in the next Render. The dialog's context
// must be current for that, because GetIO belongs to whichever context is.
void CDialogWindow::HandleSdlEvent(const SDL_Event& event) {
    m_dirty = true;
    if (!m_imgui) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // The main window hides the cursor over itself; SDL's cursor state is global, so show it here.
            if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) SDL_ShowCursor(SDL_ENABLE);
            io.MousePos = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            // Dialogs that follow the cursor (a control lit while the cursor is over it) hear of its moves.
            Send(kWmMouseMove, 0, MakeLParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button >= 1 && event.button.button <= 3) {
                // SDL counts left, middle, right from 1 while ImGui has left 0, right 1, middle 2,
                // so SDL's 3 becomes 1. Entry 0 only fills the place no SDL button uses.
                static constexpr int kButtons[] = {0, 0, 2, 1};
                io.MouseDown[kButtons[event.button.button]] = event.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        case SDL_MOUSEWHEEL:
            // Added up rather than set, since several wheel events can arrive before one frame;
            // ImGui resets it after the frame.
            io.MouseWheel += static_cast<float>(event.wheel.y);
            break;
        case SDL_TEXTINPUT:
            io.AddInputCharactersUTF8(event.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int scancode = event.key.keysym.scancode;
            if (scancode >= 0 && scancode < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[scancode] = event.type == SDL_KEYDOWN;
            SDL_Keymod mods = SDL_GetModState();
            io.KeyCtrl = (mods & KMOD_CTRL) != 0;
            io.KeyShift = (mods & KMOD_SHIFT) != 0;
            io.KeyAlt = (mods & KMOD_ALT) != 0;
            if (event.type == SDL_KEYDOWN) {
                unsigned key = VirtualKeyOf(event.key.keysym.sym);
                // Held back until Render has drawn the frame, so text typed just before Return is
                // already in the control when the default button is pressed.
                if (key == kVkReturn || key == kVkEscape) m_pendingKeys.push_back(key);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            // Closing the window counts as pressing Cancel; whether the dialog ends is up to the
            // procedure.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) Command(kIdCancel, kBnClicked);
            break;
        default:
            break;
    }
    ImGui::SetCurrentContext(previous);
}

// Queues a step instead of acting at once; ApplyInput takes one step per frame, in the order they
// were added.
void CDialogWindow::InjectMouse(int x, int y, bool leftDown) {
    auto step = std::make_unique<InputStep>();
    step->moves = true;
    step->x = x;
    step->y = y;
    step->down = leftDown;
    m_input.push_back(std::move(step));
}

// The key ends up in m_pendingKeys, where Render acts only on Return and Escape.
void CDialogWindow::InjectKey(unsigned virtualKey) {
    auto step = std::make_unique<InputStep>();
    step->key = virtualKey;
    m_input.push_back(std::move(step));
}

// Goes to whichever edit has ImGui's focus, so the control usually has to be clicked first.
void CDialogWindow::InjectText(const std::string& text) {
    auto step = std::make_unique<InputStep>();
    step->text = text;
    m_input.push_back(std::move(step));
}

// Hover, press and release are three steps because ImGui recognises a click from changes between
// frames. The click is complete only after three calls of Render, more if other steps are waiting.
void CDialogWindow::ClickControl(int id) {
    const ControlState* state = Find(id);
    if (!state) return;
    int x = state->control.x + state->control.width / 2;
    // Aims at most 12 pixels below the top, so a list 200 high is clicked near its first row and
    // not in the middle; a button 20 high is hit at 10.
    int y = state->control.y + std::min(state->control.height, 24) / 2;
    InjectMouse(x, y, false);
    InjectMouse(x, y, true);
    InjectMouse(x, y, false);
}

// Runs inside Render with the dialog's context current and takes at most one step, so each gets a
// frame of its own.
void CDialogWindow::ApplyInput() {
    ImGuiIO& io = ImGui::GetIO();
    if (!m_input.empty()) {
        std::unique_ptr<InputStep> step = std::move(m_input.front());
        m_input.pop_front();
        if (step->moves) {
            m_mouseX = step->x;
            m_mouseY = step->y;
            m_mouseDown = step->down;
            Send(kWmMouseMove, 0, MakeLParam(step->x, step->y));
        }
        if (step->key) m_pendingKeys.push_back(step->key);
        if (!step->text.empty()) io.AddInputCharactersUTF8(step->text.c_str());
    }
    // Offscreen the last mouse state is written every frame, so the pointer and button hold
    // between steps. In a window SDL's events set them instead.
    if (m_surface) {
        io.MousePos = ImVec2(static_cast<float>(m_mouseX), static_cast<float>(m_mouseY));
        io.MouseDown[0] = m_mouseDown;
    }
}
