// The context manager: the program's contexts from start-up to shut-down.
//
// context_manager_init makes "Standard", "Default" and "User"; "User" is the
// user context and the current context until context_manager_free. Its
// display is the active display (menu commands act on it), its image the one
// the layers and channels dialog follows. It keeps the image menu's
// sensitivity in step with the display and drops an image that leaves the
// image set. Both are called once, by the start-up and shut-down sequences;
// the image set must exist before init.
#pragma once

void context_manager_init();
// Disconnects what init connected, releases "User" and "Default" and clears
// their slots. Harmless without init.
void context_manager_free();
