// The state behind a dialog window's controls and its queued test input, shared by its two source files.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/dialog_renderer.h"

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
