// The table of dialog templates.
#include "platform/dialog_templates.h"

namespace {
using Kind = DialogControlKind;

// Each control row fills DialogControl by position (id, kind, label, x, y, width, height, style,
// group), so reordering that struct's fields would misplace these values. Captions share id -1, so
// an id cannot tell them apart.
std::vector<DialogTemplate> BuiltInTemplates() {
    return {
        {kDialogError, "Error", 420, 300,
         {
             {-1, Kind::Static, "Message", 10, 8, 400, 16, 0, 0},
             {kControlErrorMessage, Kind::Edit, "", 10, 26, 400, 120, kControlReadOnly | kControlMultiLine, 0},
             {-1, Kind::Static, "GetLastError (Informative)", 10, 154, 400, 16, 0, 0},
             {kControlErrorLastError, Kind::Static, "", 20, 172, 390, 32, 0, 0},
             {-1, Kind::Static, "TraceBack", 10, 208, 400, 16, 0, 0},
             {kControlErrorTraceback, Kind::Static, "", 20, 226, 390, 32, 0, 0},
             {kIdOkControl, Kind::DefaultButton, "OK", 170, 264, 80, 26, 0, 0},
         }},
        {kDialogException, "Exception", 620, 400,
         {
             {kControlExceptionText, Kind::Edit, "", 8, 8, 604, 346,
              kControlReadOnly | kControlMultiLine | kControlMonospace, 0},
             {kIdOkControl, Kind::DefaultButton, "OK", 270, 364, 80, 26, 0, 0},
         }},
        {kDialogLogWindow, "Log Window", 480, 360,
         {
             {kControlLogText, Kind::TextView, "", 4, 4, 472, 352, 0, 0},
         }},
    };
}

// Built on the first call, so code running during static initialisation also finds a filled table.
// Lookup and insertion share this one vector.
std::vector<DialogTemplate>& Templates() {
    static std::vector<DialogTemplate> templates = BuiltInTemplates();
    return templates;
}
}  // namespace

// The pointer refers into the shared vector: adding a new number may reallocate it and leave the
// pointer dangling, so copy the template to keep it.
const DialogTemplate* FindDialogTemplate(int resource) {
    for (const DialogTemplate& candidate : Templates()) {
        if (candidate.resource == resource) return &candidate;
    }
    return nullptr;
}

void AddDialogTemplate(const DialogTemplate& dialogTemplate) {
    for (DialogTemplate& existing : Templates()) {
        if (existing.resource == dialogTemplate.resource) {
            // Overwriting in place keeps one entry per number, which lets the lookup stop at its
            // first match.
            existing = dialogTemplate;
            return;
        }
    }
    Templates().push_back(dialogTemplate);
}
