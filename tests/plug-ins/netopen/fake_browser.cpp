// A stand-in for a browser on the X display, for the web-address opener's
// tests: a window with a version property that records every command it
// receives (with the lock property's value at that moment) and answers as
// its script says.
//
//   fake-browser --ready FILE --record FILE [--answers A|B|...] [--vroot]
//
// The n-th command gets answer n (the last one again when there are fewer):
// responses separated by ";" are written one after the other, 300 ms apart;
// "NONE" writes nothing, "DESTROY" destroys the window and ends the
// program. With --vroot the window is the child of a virtual root (a
// top-level window marked "__SWM_VROOT"). The window's ID is written to the
// ready file once the window is there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string read_string(Display* dpy, Window w, Atom property, Bool remove) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out = "(none)";
  if (XGetWindowProperty(dpy, w, property, 0, 16384, remove, XA_STRING, &type, &format, &n, &after,
                         &data) == Success &&
      type != None && data)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ready, record, answers = "200 executed";
  bool vroot = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--ready" && i + 1 < argc)
      ready = argv[++i];
    else if (a == "--record" && i + 1 < argc)
      record = argv[++i];
    else if (a == "--answers" && i + 1 < argc)
      answers = argv[++i];
    else if (a == "--vroot")
      vroot = true;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  Window parent = DefaultRootWindow(dpy);
  if (vroot) {
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    Window v = XCreateWindow(dpy, parent, 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &attributes);
    XChangeProperty(dpy, v, XInternAtom(dpy, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), 1);
    XMapWindow(dpy, v);
    parent = v;
  }
  Window w = XCreateSimpleWindow(dpy, parent, 10, 10, 200, 100, 0, 0, 0);
  const Atom version = XInternAtom(dpy, "_MOZILLA_VERSION", False);
  const Atom lock = XInternAtom(dpy, "_MOZILLA_LOCK", False);
  const Atom command = XInternAtom(dpy, "_MOZILLA_COMMAND", False);
  const Atom response = XInternAtom(dpy, "_MOZILLA_RESPONSE", False);
  const char v[] = "5.0";
  XChangeProperty(dpy, w, version, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(v), 3);
  XSelectInput(dpy, w, PropertyChangeMask);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  if (FILE* f = fopen((ready + ".part").c_str(), "w")) {
    fprintf(f, "%lu\n", static_cast<unsigned long>(w));
    fclose(f);
    rename((ready + ".part").c_str(), ready.c_str());
  }

  const std::vector<std::string> script = split(answers, '|');
  size_t served = 0;
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type != PropertyNotify || e.xproperty.atom != command ||
        e.xproperty.state != PropertyNewValue)
      continue;
    const std::string text = read_string(dpy, w, command, True);
    const std::string held = read_string(dpy, w, lock, False);
    if (FILE* f = fopen(record.c_str(), "a")) {
      fprintf(f, "command=%s lock=%s\n", text.c_str(), held.c_str());
      fclose(f);
    }
    const std::string& answer = script[std::min(served++, script.size() - 1)];
    if (answer == "DESTROY") {
      XDestroyWindow(dpy, w);
      XSync(dpy, False);
      XCloseDisplay(dpy);
      return 0;
    }
    if (answer == "NONE") continue;
    bool first = true;
    for (const std::string& r : split(answer, ';')) {
      if (!first) usleep(300000);
      first = false;
      XChangeProperty(dpy, w, response, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(r.data()), int(r.size()));
      XFlush(dpy);
    }
  }
}
