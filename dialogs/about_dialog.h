// The about window.
#pragma once

// Creates the window once and shows it; the argument is not used.
void about_dialog_show(void* unused);
