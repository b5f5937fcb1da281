// Drawing a dialog: its controls through ImGui, ImGui's triangles through SDL's renderer, and its picture.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "platform/dialog_window_state.h"
#include "platform/events.h"
#include "resources/png_writer.h"

namespace {
// Draws one frame of a dialog and can read the result back as pixels. Render makes the dialog's
// own ImGui context current, applies queued input, lets DrawControlsInto turn the control states
// into widgets, and passes the triangles to RenderDrawData. Clicks and edits met on the way are
// collected in a list and sent as commands only after the frame is presented and the former
// context is back, so no command handler runs in the middle of an ImGui frame. Reading and saving
// the picture work only for a dialog drawn into a memory surface.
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
            // ImGui gives left, top, right and bottom while SDL wants a position and a size: (10,
            // 20, 110, 50) becomes 100 by 30 at (10, 20).
            SDL_Rect clip{static_cast<int>(command.ClipRect.x), static_cast<int>(command.ClipRect.y),
                          static_cast<int>(command.ClipRect.z - command.ClipRect.x),
                          static_cast<int>(command.ClipRect.w - command.ClipRect.y)};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(renderer, &clip);
            // A command's indices count from its own VtxOffset, so the base pointer moves up and
            // the vertex count shrinks with it: of 1000 vertices with an offset of 600, 400
            // remain.
            const ImDrawVert* first = vertices + command.VtxOffset;
            // Position, colour and texture coordinates sit interleaved in one array, so all three
            // pointers step by the size of a whole vertex.
            SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(command.GetTexID()), &first->pos.x,
                                  sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(&first->col),
                                  sizeof(ImDrawVert), &first->uv.x, sizeof(ImDrawVert),
                                  commands->VtxBuffer.Size - static_cast<int>(command.VtxOffset),
                                  indices + command.IdxOffset, static_cast<int>(command.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // The clip rectangle belongs to the renderer and would outlast this call.
    SDL_RenderSetClipRect(renderer, nullptr);
}

// Labels mark their keyboard mnemonic with '&' ("&&" is one '&'); the mark itself is not shown.
std::string VisibleLabel(const std::string& label) {
    std::string shown;
    for (size_t i = 0; i < label.size(); ++i) {
        // Skips the mark and takes the next character as it is: "&Open" gives "Open" and "A && B"
        // gives "A & B". A single '&' at the very end has nothing to mark and is shown.
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        shown += label[i];
    }
    return shown;
}
}  // namespace

// Does nothing for a dialog that got no renderer. The caller's ImGui context is remembered and put
// back, since this can run between another user's ImGui calls.
void CDialogWindow::Render() {
    if (!m_imgui || !m_renderer) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(m_template.width), static_cast<float>(m_template.height));
    double now = SDL_GetTicks64() / 1000.0;
    // Offscreen frames and the first frame count as 1/60 second, so offscreen runs do not depend
    // on the machine's speed. Otherwise the real time is used, raised to at least 0.001 because
    // ImGui needs time to advance; two frames within one millisecond would give 0.
    io.DeltaTime = m_surface || m_lastFrameTime == 0.0 ? 1.0f / 60.0f : std::max(0.001f, static_cast<float>(now - m_lastFrameTime));
    m_lastFrameTime = now;
    // Has to come before NewFrame, which reads the mouse and text placed in io here.
    ApplyInput();

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // Controls sit at template places from the very edge; a window padding would clip half of it off each side.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Begin has already taken the padding; popping it now gives the bordered text views inside
    // their usual padding.
    ImGui::PopStyleVar();
    std::vector<std::pair<int, unsigned>> commands;
    DrawControlsInto(commands);
    ImGui::End();
    ImGui::Render();

    SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
    SDL_RenderClear(m_renderer);
    RenderDrawData(m_renderer, ImGui::GetDrawData());
    SDL_RenderPresent(m_renderer);
    // Cleared before any command goes out, so a change made by a handler marks the dialog again
    // and is drawn next time.
    m_dirty = false;
    ImGui::SetCurrentContext(previous);

    std::vector<unsigned> keys;
    // The keys are moved to a local list first, so one queued while a handler runs waits for the
    // next frame instead of growing the list being walked.
    keys.swap(m_pendingKeys);
    for (unsigned key : keys) {
        if (key == kVkReturn) DefaultButtonPressed();
        if (key == kVkEscape) Command(kIdCancel, kBnClicked);
    }
    for (const auto& [id, notification] : commands) Command(id, notification);
}

// Places a widget for each visible control and writes the user's changes straight into its
// ControlState. By the time the collected command reaches the procedure, GetItemText, IsChecked
// and GetSelection already give the new value.
void CDialogWindow::DrawControlsInto(std::vector<std::pair<int, unsigned>>& commands) {
    // Create loads the proportional font first and the monospace one second; the choice here rests
    // on that order.
    ImFont* sans = ImGui::GetIO().Fonts->Fonts.Size > 0 ? ImGui::GetIO().Fonts->Fonts[0] : nullptr;
    ImFont* mono = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : sans;
    int index = 0;
    for (auto& owned : m_controls) {
        // Counted before the visibility test, so hiding one control does not change the ImGui
        // identity, and with it the focus, of those after it. Control ids would not do, since
        // labels share -1.
        ++index;
        ControlState* state = owned.get();
        if (!state->visible) continue;
        const DialogControl& control = state->control;
        ImGui::PushID(index);
        ImGui::PushFont(state->monospace ? mono : sans);
        // Nothing in the switch changes enabled, so this stays paired with EndDisabled below.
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
                // The buffer is filled on first drawing and again after SetItemText has emptied
                // it. It has at least 1024 bytes, so a short text can grow to 1023 plus the
                // closing zero, while a text of 3000 gets 3001 and cannot grow.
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
                // ImGui flips the checked flag itself, unlike the radio button below.
                if (ImGui::Checkbox(VisibleLabel(state->text).c_str(), &state->checked)) commands.emplace_back(control.id, kBnClicked);
                break;
            case DialogControlKind::RadioButton:
                // ImGui only reports the click here; SetChecked also clears the other buttons of
                // the group.
                if (ImGui::RadioButton(VisibleLabel(state->text).c_str(), state->checked)) {
                    SetChecked(control.id, true);
                    commands.emplace_back(control.id, kBnClicked);
                }
                break;
            case DialogControlKind::ListBox:
                if (ImGui::BeginListBox("##list", size)) {
                    for (int item = 0; item < static_cast<int>(state->items.size()); ++item) {
                        ImGui::PushID(item);
                        // Selectable reports a click on the selected row as well; the second test
                        // keeps that from being sent as a change.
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
                // A selection of -1 means none and shows an empty preview.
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
                // The draw list works in screen coordinates, hence the window origin. The frame
                // starts 7 pixels down so that its top line runs level with the caption: a box at
                // y 100 with height 50 is framed from 107 to 150.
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
                        // Asked for after the last line, when the cursor is at the end of the
                        // text, and only once per SetLines, so the user can scroll back up.
                        ImGui::SetScrollHereY(1.0f);
                        state->scrollToEnd = false;
                    }
                }
                // ImGui wants EndChild even when BeginChild returned false, unlike the list and
                // combo calls above.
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

// Gives the rows from top to bottom without gaps, each pixel in the surface's ARGB layout. A
// dialog without a memory surface gives an empty list.
std::vector<uint32_t> CDialogWindow::ReadPicture() const {
    std::vector<uint32_t> pixels;
    if (!m_surface) return pixels;
    pixels.resize(static_cast<size_t>(m_surface->w) * static_cast<size_t>(m_surface->h));
    SDL_LockSurface(m_surface);
    for (int row = 0; row < m_surface->h; ++row) {
        // Pitch counts bytes and may include padding after a row, so the source steps in bytes and
        // the copy steps in pixels.
        const auto* source = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(m_surface->pixels) +
                                                               static_cast<size_t>(row) * m_surface->pitch);
        std::copy(source, source + m_surface->w, pixels.begin() + static_cast<ptrdiff_t>(row) * m_surface->w);
    }
    SDL_UnlockSurface(m_surface);
    return pixels;
}

bool CDialogWindow::SavePicture(const std::string& pngPath) const {
    std::vector<uint32_t> pixels = ReadPicture();
    // Also covers a dialog in a window, whose m_surface is null and must not be read below.
    if (pixels.empty()) return false;
    return WritePng(pngPath, m_surface->w, m_surface->h, pixels, false);
}
