// A dialog drawn with Dear ImGui from its template, on SDL's software renderer (in a window or offscreen).
#include "platform/dialog_renderer.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <png.h>

#include <algorithm>
#include <cstdio>

#include "platform/events.h"
#include "platform/sdl_window.h"

namespace {
DialogSurface g_surfaceMode = DialogSurface::Automatic;
DialogTestDriver g_testDriver;

// An offscreen dialog that nobody ends gives up after this many frames rather than running for ever.
constexpr int kOffscreenFrameLimit = 2000;
constexpr float kFontSize = 15.0f;

std::string FindFontFile(const char* family) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            std::string candidate = reinterpret_cast<const char*>(file);
            // ImGui reads TrueType and OpenType outlines only.
            if (candidate.ends_with(".ttf") || candidate.ends_with(".otf")) path = candidate;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

void RenderDrawData(SDL_Renderer* renderer, ImDrawData* data) {
    for (int list = 0; list < data->CmdListsCount; ++list) {
        const ImDrawList* commands = data->CmdLists[list];
        const ImDrawVert* vertices = commands->VtxBuffer.Data;
        const ImDrawIdx* indices = commands->IdxBuffer.Data;
        for (const ImDrawCmd& command : commands->CmdBuffer) {
            if (command.UserCallback) {
                command.UserCallback(commands, &command);
                continue;
            }
            SDL_Rect clip{static_cast<int>(command.ClipRect.x), static_cast<int>(command.ClipRect.y),
                          static_cast<int>(command.ClipRect.z - command.ClipRect.x),
                          static_cast<int>(command.ClipRect.w - command.ClipRect.y)};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(renderer, &clip);
            const ImDrawVert* first = vertices + command.VtxOffset;
            SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(command.GetTexID()), &first->pos.x,
                                  sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(&first->col),
                                  sizeof(ImDrawVert), &first->uv.x, sizeof(ImDrawVert),
                                  commands->VtxBuffer.Size - static_cast<int>(command.VtxOffset),
                                  indices + command.IdxOffset, static_cast<int>(command.ElemCount), sizeof(ImDrawIdx));
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
}

// Labels mark their keyboard mnemonic with '&' ("&&" is one '&'); the mark itself is not shown.
std::string VisibleLabel(const std::string& label) {
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        shown += label[i];
    }
    return shown;
}
}  // namespace

void SetDialogSurface(DialogSurface surface) { g_surfaceMode = surface; }

void SetDialogTestDriver(DialogTestDriver driver) { g_testDriver = std::move(driver); }

struct CDialogWindow::ControlState {
    DialogControl control;
    std::string text;
    std::vector<char> buffer;  // edit controls: the text ImGui edits in place
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool monospace = false;
    std::vector<std::string> items;
    int selection = -1;
    std::vector<std::string> lines;
    bool scrollToEnd = false;
    SDL_Texture* image = nullptr;
};

struct CDialogWindow::InputStep {
    bool moves = false;
    int x = 0;
    int y = 0;
    bool down = false;
    unsigned key = 0;
    std::string text;
};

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
    bool onScreen = g_surfaceMode == DialogSurface::Automatic && InitVideo();
    if (offscreen) {
        dialog->m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (dialog->m_surface) dialog->m_renderer = SDL_CreateSoftwareRenderer(dialog->m_surface);
    } else if (onScreen) {
        // Software drawing into the window's surface: no GL context that could disturb the render device's.
        dialog->m_window = SDL_CreateWindow(dialog->m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                            width, height, SDL_WINDOW_SHOWN);
        if (dialog->m_window) dialog->m_renderer = SDL_CreateRenderer(dialog->m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (dialog->m_renderer) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        dialog->m_imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(dialog->m_imgui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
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

        static const std::string sans = FindFontFile("Liberation Sans");
        static const std::string mono = FindFontFile("Liberation Mono");
        if (sans.empty() || !io.Fonts->AddFontFromFileTTF(sans.c_str(), kFontSize)) io.Fonts->AddFontDefault();
        if (mono.empty() || !io.Fonts->AddFontFromFileTTF(mono.c_str(), kFontSize - 1.0f)) io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int atlasWidth = 0;
        int atlasHeight = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
        dialog->m_fontTexture = SDL_CreateTexture(dialog->m_renderer, SDL_PIXELFORMAT_ABGR8888,
                                                  SDL_TEXTUREACCESS_STATIC, atlasWidth, atlasHeight);
        if (dialog->m_fontTexture) {
            SDL_UpdateTexture(dialog->m_fontTexture, nullptr, pixels, atlasWidth * 4);
            SDL_SetTextureBlendMode(dialog->m_fontTexture, SDL_BLENDMODE_BLEND);
        }
        io.Fonts->SetTexID(static_cast<ImTextureID>(dialog->m_fontTexture));
        ImGui::SetCurrentContext(previous);
    }
    if (dialog->m_window) {
        CDialogWindow* self = dialog.get();
        RegisterSdlEventHandler(SDL_GetWindowID(dialog->m_window),
                                [self](const SDL_Event& event) { self->HandleSdlEvent(event); });
        if (!modal) {
            AddPumpListener(self, [self]() {
                if (self->m_dirty && self->m_visible) self->Render();
            });
        }
    }
    return dialog;
}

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
        if (previous != m_imgui) ImGui::SetCurrentContext(previous);
    }
}

intptr_t CDialogWindow::Send(unsigned message, uintptr_t wParam, intptr_t lParam) {
    m_dirty = true;
    return m_procedure ? m_procedure(*this, message, wParam, lParam) : 0;
}

void CDialogWindow::EndDialog(int result) {
    m_ended = true;
    m_result = result;
}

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

int CDialogWindow::RunModal() {
    if (!m_renderer) {
        DefaultButtonPressed();
        if (!m_ended) EndDialog(0);
        return m_result;
    }
    if (m_surface) {
        for (int frame = 0; !m_ended && frame < kOffscreenFrameLimit; ++frame) {
            if (g_testDriver) g_testDriver(*this, frame);
            if (m_ended) break;
            Render();
            if (!g_testDriver) DefaultButtonPressed();
        }
        if (!m_ended) EndDialog(0);
        return m_result;
    }
    while (!m_ended) {
        PumpSdlEvents();
        if (SystemQuitRequested() && !m_ended) EndDialog(0);
        if (m_ended) break;
        Render();
        SDL_Delay(15);
    }
    return m_result;
}

void CDialogWindow::SetTitle(const std::string& title) {
    m_title = title;
    if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
}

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
    int y = std::max(display.y, std::min(top, display.y + display.h - m_template.height));
    (void)bottom;
    SDL_SetWindowPosition(m_window, x, y);
}

CDialogWindow::ControlState* CDialogWindow::Find(int id) {
    // Labels (-1) may repeat and are never looked up.
    if (id == -1) return nullptr;
    for (auto& state : m_controls) {
        if (state->control.id == id) return state.get();
    }
    return nullptr;
}

const CDialogWindow::ControlState* CDialogWindow::Find(int id) const {
    return const_cast<CDialogWindow*>(this)->Find(id);
}

bool CDialogWindow::HasControl(int id) const { return Find(id) != nullptr; }

void CDialogWindow::SetItemText(int id, const std::string& text) {
    if (ControlState* state = Find(id)) {
        state->text = text;
        state->buffer.clear();
        m_dirty = true;
    }
}

std::string CDialogWindow::GetItemText(int id) const {
    const ControlState* state = Find(id);
    if (!state) return "";
    if (!state->buffer.empty()) return state->buffer.data();
    return state->text;
}

void CDialogWindow::SetChecked(int id, bool checked) {
    ControlState* state = Find(id);
    if (!state) return;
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
        state->selection = -1;
    }
    m_dirty = true;
}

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

void CDialogWindow::SetImage(int id, int width, int height, const std::vector<uint32_t>& rgba) {
    ControlState* state = Find(id);
    if (!state || !m_renderer || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return;
    }
    if (state->image) SDL_DestroyTexture(state->image);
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
                static constexpr int kButtons[] = {0, 0, 2, 1};
                io.MouseDown[kButtons[event.button.button]] = event.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        case SDL_MOUSEWHEEL:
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
                if (key == kVkReturn || key == kVkEscape) m_pendingKeys.push_back(key);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) Command(kIdCancel, kBnClicked);
            break;
        default:
            break;
    }
    ImGui::SetCurrentContext(previous);
}

void CDialogWindow::InjectMouse(int x, int y, bool leftDown) {
    auto step = std::make_unique<InputStep>();
    step->moves = true;
    step->x = x;
    step->y = y;
    step->down = leftDown;
    m_input.push_back(std::move(step));
}

void CDialogWindow::InjectKey(unsigned virtualKey) {
    auto step = std::make_unique<InputStep>();
    step->key = virtualKey;
    m_input.push_back(std::move(step));
}

void CDialogWindow::InjectText(const std::string& text) {
    auto step = std::make_unique<InputStep>();
    step->text = text;
    m_input.push_back(std::move(step));
}

void CDialogWindow::ClickControl(int id) {
    const ControlState* state = Find(id);
    if (!state) return;
    int x = state->control.x + state->control.width / 2;
    int y = state->control.y + std::min(state->control.height, 24) / 2;
    InjectMouse(x, y, false);
    InjectMouse(x, y, true);
    InjectMouse(x, y, false);
}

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
    if (m_surface) {
        io.MousePos = ImVec2(static_cast<float>(m_mouseX), static_cast<float>(m_mouseY));
        io.MouseDown[0] = m_mouseDown;
    }
}

void CDialogWindow::Render() {
    if (!m_imgui || !m_renderer) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(m_template.width), static_cast<float>(m_template.height));
    double now = SDL_GetTicks64() / 1000.0;
    io.DeltaTime = m_surface || m_lastFrameTime == 0.0 ? 1.0f / 60.0f : std::max(0.001f, static_cast<float>(now - m_lastFrameTime));
    m_lastFrameTime = now;
    ApplyInput();

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    std::vector<std::pair<int, unsigned>> commands;
    DrawControlsInto(commands);
    ImGui::End();
    ImGui::Render();

    SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
    SDL_RenderClear(m_renderer);
    RenderDrawData(m_renderer, ImGui::GetDrawData());
    SDL_RenderPresent(m_renderer);
    m_dirty = false;
    ImGui::SetCurrentContext(previous);

    std::vector<unsigned> keys;
    keys.swap(m_pendingKeys);
    for (unsigned key : keys) {
        if (key == kVkReturn) DefaultButtonPressed();
        if (key == kVkEscape) Command(kIdCancel, kBnClicked);
    }
    for (const auto& [id, notification] : commands) Command(id, notification);
}

void CDialogWindow::DrawControlsInto(std::vector<std::pair<int, unsigned>>& commands) {
    ImFont* sans = ImGui::GetIO().Fonts->Fonts.Size > 0 ? ImGui::GetIO().Fonts->Fonts[0] : nullptr;
    ImFont* mono = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : sans;
    int index = 0;
    for (auto& owned : m_controls) {
        ++index;
        ControlState* state = owned.get();
        if (!state->visible) continue;
        const DialogControl& control = state->control;
        ImGui::PushID(index);
        ImGui::PushFont(state->monospace ? mono : sans);
        if (!state->enabled) ImGui::BeginDisabled();
        ImGui::SetCursorPos(ImVec2(static_cast<float>(control.x), static_cast<float>(control.y)));
        ImVec2 size(static_cast<float>(control.width), static_cast<float>(control.height));
        switch (control.kind) {
            case DialogControlKind::Static:
                ImGui::PushTextWrapPos(static_cast<float>(control.x + control.width));
                ImGui::TextUnformatted(state->text.c_str());
                ImGui::PopTextWrapPos();
                break;
            case DialogControlKind::Edit: {
                if (state->buffer.empty()) {
                    state->buffer.assign(state->text.begin(), state->text.end());
                    state->buffer.resize(std::max<size_t>(state->text.size() + 1, 1024), '\0');
                }
                ImGuiInputTextFlags flags = (control.style & kControlReadOnly) ? ImGuiInputTextFlags_ReadOnly : 0;
                bool changed = false;
                if (control.style & kControlMultiLine) {
                    changed = ImGui::InputTextMultiline("##edit", state->buffer.data(), state->buffer.size(), size, flags);
                } else {
                    ImGui::SetNextItemWidth(size.x);
                    changed = ImGui::InputText("##edit", state->buffer.data(), state->buffer.size(), flags);
                }
                if (changed) {
                    state->text = state->buffer.data();
                    commands.emplace_back(control.id, kEnChange);
                }
                break;
            }
            case DialogControlKind::Button:
            case DialogControlKind::DefaultButton:
                if (ImGui::Button(VisibleLabel(state->text).c_str(), size)) commands.emplace_back(control.id, kBnClicked);
                break;
            case DialogControlKind::CheckBox:
                if (ImGui::Checkbox(VisibleLabel(state->text).c_str(), &state->checked)) commands.emplace_back(control.id, kBnClicked);
                break;
            case DialogControlKind::RadioButton:
                if (ImGui::RadioButton(VisibleLabel(state->text).c_str(), state->checked)) {
                    SetChecked(control.id, true);
                    commands.emplace_back(control.id, kBnClicked);
                }
                break;
            case DialogControlKind::ListBox:
                if (ImGui::BeginListBox("##list", size)) {
                    for (int item = 0; item < static_cast<int>(state->items.size()); ++item) {
                        ImGui::PushID(item);
                        if (ImGui::Selectable(state->items[item].c_str(), item == state->selection) &&
                            item != state->selection) {
                            state->selection = item;
                            commands.emplace_back(control.id, kLbnSelChange);
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndListBox();
                }
                break;
            case DialogControlKind::ComboBox: {
                ImGui::SetNextItemWidth(size.x);
                const char* preview = state->selection >= 0 ? state->items[state->selection].c_str() : "";
                if (ImGui::BeginCombo("##combo", preview)) {
                    for (int item = 0; item < static_cast<int>(state->items.size()); ++item) {
                        ImGui::PushID(item);
                        if (ImGui::Selectable(state->items[item].c_str(), item == state->selection) &&
                            item != state->selection) {
                            state->selection = item;
                            commands.emplace_back(control.id, kCbnSelChange);
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                break;
            }
            case DialogControlKind::GroupBox: {
                ImVec2 origin = ImGui::GetWindowPos();
                ImVec2 topLeft(origin.x + control.x, origin.y + control.y + 7);
                ImVec2 bottomRight(topLeft.x + size.x, origin.y + control.y + size.y);
                ImGui::GetWindowDrawList()->AddRect(topLeft, bottomRight, ImGui::GetColorU32(ImGuiCol_Border));
                ImGui::SetCursorPos(ImVec2(static_cast<float>(control.x + 8), static_cast<float>(control.y)));
                ImGui::TextUnformatted(state->text.c_str());
                break;
            }
            case DialogControlKind::TextView:
                if (ImGui::BeginChild("##view", size, true, ImGuiWindowFlags_HorizontalScrollbar)) {
                    for (const std::string& line : state->lines) ImGui::TextUnformatted(line.c_str());
                    if (state->scrollToEnd) {
                        ImGui::SetScrollHereY(1.0f);
                        state->scrollToEnd = false;
                    }
                }
                ImGui::EndChild();
                break;
            case DialogControlKind::Image:
                if (state->image) ImGui::Image(static_cast<ImTextureID>(state->image), size);
                break;
        }
        if (!state->enabled) ImGui::EndDisabled();
        ImGui::PopFont();
        ImGui::PopID();
    }
}

std::vector<uint32_t> CDialogWindow::ReadPicture() const {
    std::vector<uint32_t> pixels;
    if (!m_surface) return pixels;
    pixels.resize(static_cast<size_t>(m_surface->w) * static_cast<size_t>(m_surface->h));
    SDL_LockSurface(m_surface);
    for (int row = 0; row < m_surface->h; ++row) {
        const auto* source = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(m_surface->pixels) +
                                                               static_cast<size_t>(row) * m_surface->pitch);
        std::copy(source, source + m_surface->w, pixels.begin() + static_cast<ptrdiff_t>(row) * m_surface->w);
    }
    SDL_UnlockSurface(m_surface);
    return pixels;
}

bool CDialogWindow::SavePicture(const std::string& pngPath) const {
    std::vector<uint32_t> pixels = ReadPicture();
    if (pixels.empty()) return false;
    FILE* file = std::fopen(pngPath.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    int width = m_surface->w;
    int height = m_surface->h;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            row[x * 3 + 0] = static_cast<png_byte>((pixel >> 16) & 0xFF);
            row[x * 3 + 1] = static_cast<png_byte>((pixel >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<png_byte>(pixel & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
