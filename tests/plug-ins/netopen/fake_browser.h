// The fake browser of the opener's tests as a child process on the test's
// display, the lock property read back with xprop, and a second client
// that holds the lock.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace browsertest {

class FakeBrowser {
 public:
  explicit FakeBrowser(const std::string& answers, bool vroot = false) {
    const std::string ready = dir_.file("ready");
    record_ = dir_.file("record");
    std::vector<std::string> args = {
        KESP_FAKE_BROWSER_PATH, "--ready", ready, "--record", record_, "--answers", answers};
    if (vroot) args.push_back("--vroot");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &pid_, nullptr))
      return;
    for (int i = 0; i < 200 && window_.empty(); i++) {
      g_usleep(20000);
      std::string id = read_file(ready);
      if (!id.empty()) window_ = id.substr(0, id.find('\n'));
    }
  }
  ~FakeBrowser() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The window's ID in decimal; "" when the browser did not come up.
  const std::string& window() const { return window_; }
  Window id() const { return Window(std::stoul(window_)); }
  // "command=... lock=..." lines, one per command received.
  std::string record() const { return read_file(record_); }

 private:
  TempDir dir_;
  std::string record_, window_;
  GPid pid_ = 0;
};

// xprop's line for the window's lock property.
inline std::string lock_property(const std::string& window) {
  std::string out;
  plugtest::run_tool({"xprop", "-id", window, "_MOZILLA_LOCK"}, &out);
  return out;
}
inline bool lock_gone(const std::string& window) {
  return lock_property(window).find("not found") != std::string::npos;
}

// Another client holding the browser's lock, from its own connection;
// release() (or release_after) deletes it.
class LockHolder {
 public:
  LockHolder(Window w, const std::string& text) : w_(w) {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return;
    lock_ = XInternAtom(dpy_, "_MOZILLA_LOCK", False);
    XChangeProperty(dpy_, w_, lock_, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(dpy_, False);
  }
  ~LockHolder() {
    if (thread_.joinable()) thread_.join();
    if (dpy_) XCloseDisplay(dpy_);
  }
  void release() {
    XDeleteProperty(dpy_, w_, lock_);
    XSync(dpy_, False);
  }
  void release_after(int ms) {
    thread_ = std::thread([this, ms] {
      g_usleep(gulong(ms) * 1000);
      release();
    });
  }

 private:
  Display* dpy_ = nullptr;
  Window w_;
  Atom lock_ = None;
  std::thread thread_;
};

}  // namespace browsertest
