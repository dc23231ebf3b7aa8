// Pointer and key events the X server itself makes, through the XTest
// extension: they take real grabs, answer motion hints and set the modifier
// state the server reports. Each call waits until the server has handled
// the request; the caller then lets the toolkit handle the events. Only
// tests that link the XTest library (xtst) include this.
#pragma once

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace x_input {

inline Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Moves the pointer to (x, y) of the window.
inline void move_pointer(GdkWindow* window, int x, int y) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  XTestFakeMotionEvent(x_display(), -1, ox + x, oy + y, CurrentTime);
  XSync(x_display(), False);
}

// Presses (down) or lets go of the pointer button.
inline void button(unsigned int b, bool down) {
  XTestFakeButtonEvent(x_display(), b, down, CurrentTime);
  XSync(x_display(), False);
}

// Presses (down) or lets go of the key of the keysym.
inline void key(KeySym sym, bool down) {
  XTestFakeKeyEvent(x_display(), XKeysymToKeycode(x_display(), sym), down, CurrentTime);
  XSync(x_display(), False);
}

}  // namespace x_input
