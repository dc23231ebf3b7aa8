// The window manager's close of a program's window, sent from the test: a
// WM_DELETE_WINDOW message, as a window manager sends it when the user
// clicks the frame's close box. (Destroying the window from outside instead
// leaves the program's toolkit to fail on its next request to the window
// that is gone, and end.) Tests that include this link Xlib.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace dialogs {

// window is the decimal X window ID that find_window gives. False when the
// display could not be opened or the ID is no number.
inline bool close(const std::string& window) {
  char* end = nullptr;
  const unsigned long id = strtoul(window.c_str(), &end, 10);
  if (window.empty() || *end != '\0') return false;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XEvent e = {};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(id);
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, Window(id), False, NoEventMask, &e);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace dialogs
