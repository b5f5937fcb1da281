// Our dialog templates: resource number, title, size and controls, as the dialogs are laid out.
#pragma once

#include <string>
#include <vector>

enum class DialogControlKind {
    Static,         // text, wrapped to the control's width
    Edit,           // one line, or several with kControlMultiLine
    Button,
    DefaultButton,  // the button Enter presses, and the answer of a dialog run without a display
    CheckBox,
    RadioButton,    // radio buttons with the same group number exclude each other
    ListBox,
    ComboBox,
    GroupBox,
    TextView,       // read-only lines shown verbatim, kept scrolled to the end
    Image,          // pixels given by the dialog
};

// Control styles.
constexpr unsigned kControlReadOnly = 1u << 0;
constexpr unsigned kControlMultiLine = 1u << 1;
constexpr unsigned kControlMonospace = 1u << 2;
constexpr unsigned kControlDisabled = 1u << 3;
constexpr unsigned kControlHidden = 1u << 4;

struct DialogControl {
    int id = 0;
    DialogControlKind kind = DialogControlKind::Static;
    std::string label;
    // Place and size in pixels, in the dialog's client area.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    unsigned style = 0;
    int group = 0;
};

struct DialogTemplate {
    int resource = 0;
    std::string title;
    int width = 0;
    int height = 0;
    std::vector<DialogControl> controls;
};

// The template of a resource number; null when there is none.
const DialogTemplate* FindDialogTemplate(int resource);

// Adds a template, or replaces the one with the same number. The shell's own dialogs are in the table of
// dialog_templates.cpp; the dialogs of other parts of the player may add theirs there or through this call.
void AddDialogTemplate(const DialogTemplate& dialogTemplate);

// Resource numbers of the shell's dialogs.
constexpr int kDialogError = 103;
constexpr int kDialogClassicStartup = 104;
constexpr int kDialogVideoOut = 112;
constexpr int kDialogException = 115;
constexpr int kDialogLogWindow = 120;

// Control identifiers of the shell's dialogs; OK and Cancel are 1 and 2 in every dialog.
constexpr int kIdOkControl = 1;
constexpr int kIdCancelControl = 2;
constexpr int kControlErrorMessage = 1000;
constexpr int kControlErrorLastError = 1001;
constexpr int kControlErrorTraceback = 1002;
constexpr int kControlExceptionText = 1022;
constexpr int kControlLogText = 1024;
