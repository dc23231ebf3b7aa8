// The gradient editor window and the gradient lists it draws.
#pragma once

struct Gradient;
struct GradientEditor;

// The single editor, null until it is first built.
extern GradientEditor* gradient_editor;

// Selects the gradient's row in the editor's list (centred), which makes it
// the current gradient.
void gradient_editor_select(GradientEditor* editor, Gradient* gradient);
// Records the editor's window geometry in the session at shut-down.
void gradient_dialog_save_session();
// Creates the gradient editor once and shows it.
void gradient_dialog_create();
