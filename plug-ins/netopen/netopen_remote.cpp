/*
 * Hands an address to a browser already running on the X display, and starts a browser program
 * when that does not succeed. url_open rejects refused addresses, builds the command and calls
 * browser_remote_command, which opens a connection, finds the browser's window, locks it, writes
 * the command, waits for the answer and unlocks. The atoms and the cached virtual root belong to
 * that one connection, so both are reset before it closes. The atoms must be interned before the
 * window search, and events selected before the first lock attempt, since the waits depend on
 * them.
 */
#include "plug-ins/netopen/netopen_remote.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xmu/WinUtil.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// The lock text (per process) and the protocol's atoms, interned once per
// connection: atoms are the server's, and another call may reach another
// server.
struct Protocol {
  Display* atoms_of = nullptr;
  Atom version = None, lock = None, command = None, response = None;
  std::string lock_text;
};
Protocol protocol;

// The virtual root of the screen last asked, on the connection it came
// from: a new connection asks again.
struct VirtualRoot {
  Display* display = nullptr;
  Screen* screen = nullptr;
  Window window = None;
};
VirtualRoot vroot_cache;

void browser_init_atoms(Display* dpy) {
  if (protocol.atoms_of == dpy) return;
  protocol.version = XInternAtom(dpy, "_MOZILLA_VERSION", False);
  protocol.lock = XInternAtom(dpy, "_MOZILLA_LOCK", False);
  protocol.command = XInternAtom(dpy, "_MOZILLA_COMMAND", False);
  protocol.response = XInternAtom(dpy, "_MOZILLA_RESPONSE", False);
  protocol.atoms_of = dpy;
}

// Windows may vanish between listing and reading: their errors are
// expected, not fatal.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Reads a property; TRUE when the read succeeded. *data (XFree) is null
// when the property does not exist.
bool read_property(Display* dpy, Window w, Atom property, long length, Bool remove, Atom want,
                   Atom* type, unsigned char** data, unsigned long* nitems) {
  int format = 0;
  unsigned long after = 0;
  *data = nullptr;
  *nitems = 0;
  *type = None;
  return XGetWindowProperty(dpy, w, property, 0, length, remove, want, type, &format, nitems,
                            &after, data) == Success;
}

// A window manager with a virtual desktop marks one child of the real root with __SWM_VROOT, whose
// value is the window to use as root. Without such a child the real root is returned, and that
// answer is cached too.
Window x_virtual_root(Display* dpy, Screen* screen) {
  if (vroot_cache.display == dpy && vroot_cache.screen == screen) return vroot_cache.window;
  Window root = RootWindowOfScreen(screen);
  Window found = root;
  const Atom swm_vroot = XInternAtom(dpy, "__SWM_VROOT", False);
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(dpy, root, &root_return, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; i++) {
      Atom type;
      unsigned char* data = nullptr;
      unsigned long nitems = 0;
      if (read_property(dpy, children[i], swm_vroot, 1, False, XA_WINDOW, &type, &data, &nitems) &&
          type == XA_WINDOW && data && nitems >= 1) {
        found = *reinterpret_cast<Window*>(data);
        XFree(data);
        break;
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
  }
  vroot_cache = {dpy, screen, found};
  return found;
}

Window browser_find_window(Display* dpy) {
  Window root = x_virtual_root(dpy, DefaultScreenOfDisplay(dpy));
  Window root_return, parent;
  Window* kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, root, &root_return, &parent, &kids, &n) || n == 0) {
    if (kids) XFree(kids);
    return None;
  }
  Window result = None;
  // XQueryTree lists children from bottom to top, so counting down finds the uppermost browser
  // window first. XmuClientWindow steps from a window manager's frame to the client window inside,
  // which is where the version property sits.
  for (int i = int(n) - 1; i >= 0 && result == None; i--) {
    Window w = XmuClientWindow(dpy, kids[i]);
    Atom type;
    unsigned char* data = nullptr;
    unsigned long nitems = 0;
    if (read_property(dpy, w, protocol.version, 16384, False, XA_STRING, &type, &data, &nitems) &&
        type != None)
      result = w;
    if (data) XFree(data);
  }
  XFree(kids);
  return result;
}

// Waits for the next event until the deadline (monotonic microseconds);
// false when the time is up.
bool next_event(Display* dpy, XEvent* event, gint64 deadline) {
  while (!XPending(dpy)) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return false;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    // Rounding up keeps a remainder below one millisecond from becoming a zero timeout and a busy
    // loop: 500 microseconds left gives 1 ms. A long remainder is cut to 1000 ms, after which the
    // loop checks the time again.
    poll(&p, 1, int(MIN(left / 1000 + 1, G_GINT64_CONSTANT(1000))));
  }
  XNextEvent(dpy, event);
  return true;
}

bool make_lock_text() {
  if (!protocol.lock_text.empty()) return true;
  char host[101];
  // gethostname may fill its buffer without a terminator; the zeroed last byte, kept out of the
  // length passed, ends the text. The result looks like "pid4242@myhost".
  memset(host, 0, sizeof host);
  if (gethostname(host, sizeof host - 1) != 0) return false;
  protocol.lock_text = "pid" + std::to_string(getpid()) + "@" + host;
  return true;
}

BrowserResult browser_lock(Display* dpy, Window w, gint64 deadline) {
  if (!make_lock_text()) return BROWSER_NONE;
  for (;;) {
    bool locked = false;
    // The grab makes the test and the write one step: no other client can set the lock between
    // them. It is released before any waiting, or the lock's holder could not delete its property.
    XGrabServer(dpy);
    Atom type;
    unsigned char* data = nullptr;
    unsigned long nitems = 0;
    if (!read_property(dpy, w, protocol.lock, 16384, False, XA_STRING, &type, &data, &nitems) ||
        type == None) {
      XChangeProperty(dpy, w, protocol.lock, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(protocol.lock_text.c_str()),
                      int(protocol.lock_text.size()));
      locked = true;
    }
    if (data) XFree(data);
    XUngrabServer(dpy);
    XSync(dpy, False);
    if (locked) return BROWSER_OK;
    // Sleeps until the lock property is deleted, then goes back to compete for it again, as
    // another client may take it first. The deadline covers all attempts together and does not
    // restart.
    for (bool retry = false; !retry;) {
      XEvent event;
      if (!next_event(dpy, &event, deadline)) return BROWSER_TIMEOUT;
      if (event.type == DestroyNotify && event.xdestroywindow.window == w) return BROWSER_GONE;
      if (event.type == PropertyNotify && event.xproperty.window == w &&
          event.xproperty.atom == protocol.lock && event.xproperty.state == PropertyDelete)
        retry = true;
    }
  }
}

BrowserResult browser_send_command(Display* dpy, Window w, const char* command, gint64 deadline) {
  XChangeProperty(dpy, w, protocol.command, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(command), int(strlen(command)));
  for (;;) {
    XEvent event;
    if (!next_event(dpy, &event, deadline)) return BROWSER_TIMEOUT;
    if (event.type == DestroyNotify && event.xdestroywindow.window == w) return BROWSER_GONE;
    if (event.type != PropertyNotify || event.xproperty.window != w ||
        event.xproperty.atom != protocol.response || event.xproperty.state != PropertyNewValue)
      continue;
    Atom type;
    unsigned char* data = nullptr;
    unsigned long nitems = 0;
    // Reading with remove set deletes the answer, so the next one arrives as a new value. The
    // deletion's own event has state PropertyDelete and is skipped above. BROWSER_CONTINUE keeps
    // the loop waiting for a further answer.
    const bool ok =
        read_property(dpy, w, protocol.response, 16384, True, XA_STRING, &type, &data, &nitems);
    // The value as a terminated text of its own length.
    std::string text = data ? std::string(reinterpret_cast<char*>(data), nitems) : std::string();
    const BrowserResult r = browser_response_result(ok && data, text.c_str());
    if (data) XFree(data);
    if (r != BROWSER_CONTINUE) return r;
  }
}

void browser_unlock(Display* dpy, Window w) {
  Atom type;
  unsigned char* data = nullptr;
  unsigned long nitems = 0;
  // The read is made for its side effect: with remove set, the server deletes the property once it
  // is read whole, which wakes clients waiting in browser_lock.
  read_property(dpy, w, protocol.lock, 16384, True, XA_STRING, &type, &data, &nitems);
  if (data) XFree(data);
}

}  // namespace

BrowserResult browser_remote_command(const char* command, int timeout_ms) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return BROWSER_NONE;
  XErrorHandler old = XSetErrorHandler(ignore_errors);
  browser_init_atoms(dpy);
  BrowserResult r = BROWSER_NONE;
  const Window w = browser_find_window(dpy);
  if (w != None) {
    XSelectInput(dpy, w, PropertyChangeMask | StructureNotifyMask);
    // One time limit for each wait.
    r = browser_lock(dpy, w, g_get_monotonic_time() + gint64(timeout_ms) * 1000);
    if (r == BROWSER_OK) {
      r = browser_send_command(dpy, w, command, g_get_monotonic_time() + gint64(timeout_ms) * 1000);
      // A timed-out command still gives the lock back; a destroyed window took its properties with
      // it.
      if (r != BROWSER_GONE) browser_unlock(dpy, w);
    }
    // Errors arrive asynchronously, so the round trip collects those of the requests above while
    // ignore_errors is still installed.
    XSync(dpy, False);
  }
  vroot_cache = VirtualRoot{};
  // A later connection may be allocated at the same address, and the pointer test in
  // browser_init_atoms would then keep atoms of the old one.
  protocol.atoms_of = nullptr;
  XSetErrorHandler(old);
  XCloseDisplay(dpy);
  return r;
}

gboolean url_open(const char* url, int new_window, int timeout_ms, std::string* why) {
  if (const char* refusal = url_refusal(url)) {
    if (why) *why = refusal;
    return FALSE;
  }
  const std::string command = url_command(url, new_window);
  // Any result but BROWSER_OK, a timeout included, leads to starting the program.
  if (browser_remote_command(command.c_str(), timeout_ms) == BROWSER_OK) return TRUE;
  return browser_start(url, why);
}
