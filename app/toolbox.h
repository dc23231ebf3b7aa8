// The toolbox: the program's main window.
#pragma once

// Creates and shows the toolbox; closing it asks to quit (app_exit), and its
// destruction finishes the shut-down. toolbox_free destroys it without that.
void toolbox_create();
void toolbox_free();
