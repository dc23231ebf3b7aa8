// Driving a plug-in's dialog in the real editor from outside: the editor
// runs a batch script whose filter call opens the dialog in the plug-in's
// own process; the test finds the window by its title and sends it key
// events synthesized by xdotool, then takes a screenshot of the screen.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <string.h>

#include "bench/support/own_xvfb.h"
#include "tests/plug-ins/batch_editor.h"

namespace dialogs {

// An X server of the test's own, made the display of everything the test
// starts: keyboard focus is the screen's one, so dialogs of other tests on
// a shared server would take the keys.
class OwnDisplay {
 public:
  OwnDisplay() : server_(1024, 768, 24) {
    if (const char* d = getenv("DISPLAY")) old_ = d;
    if (!server_.display().empty()) setenv("DISPLAY", server_.display().c_str(), 1);
  }
  ~OwnDisplay() {
    if (!old_.empty()) setenv("DISPLAY", old_.c_str(), 1);
  }
  bool up() const { return !server_.display().empty(); }

 private:
  OwnXvfb server_;
  std::string old_;
};

class Running {
 public:
  // What the editor and its plug-ins write on standard error goes to the
  // file error_file names, or nowhere when it is empty.
  Running(const batch::Editor& editor, const std::vector<std::string>& commands,
          const std::string& error_file = "") {
    std::vector<std::string> args = {"timeout", "90", editor.kesp(), "-n", "-b"};
    for (const std::string& c : commands) args.push_back(c);
    args.push_back("(kesp-quit 0)");
    std::vector<std::string> env = editor.environment();
    auto cvec = [](std::vector<std::string>& v) {
      std::vector<char*> c;
      for (auto& s : v) c.push_back(s.data());
      c.push_back(nullptr);
      return c;
    };
    auto argv = cvec(args);
    auto envp = cvec(env);
    const int err = error_file.empty()
                        ? -1
                        : open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int flags = G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL;
    if (err < 0) flags |= G_SPAWN_STDERR_TO_DEV_NULL;
    started_ = g_spawn_async_with_fds(nullptr, argv.data(), envp.data(), GSpawnFlags(flags),
                                      nullptr, nullptr, &pid_, -1, -1, err, nullptr);
    if (err >= 0) close(err);
  }
  ~Running() {
    if (started_ && !waited_) {
      kill(pid_, SIGTERM);
      wait();
    }
  }
  bool started() const { return started_; }
  // The wait status of the editor.
  int wait() {
    int status = -1;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }

 private:
  GPid pid_ = 0;
  bool started_ = false, waited_ = false;
};

// The X window with exactly this title, once it is mapped; "" after 30 s.
inline std::string find_window(const std::string& title) {
  std::string out;
  if (plugtest::run_tool({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible",
                          "--name", "^" + title + "$"},
                         &out) != 0)
    return "";
  return out.substr(0, out.find('\n'));
}

// Gives the window the keyboard (there is no window manager) and lets it
// draw.
inline bool focus(const std::string& window) {
  const bool ok = plugtest::run_tool({"xdotool", "windowfocus", "--sync", window}) == 0;
  g_usleep(300000);
  return ok;
}

// Key names as xdotool knows them ("Tab", "space", "shift+Tab"), one after
// the other.
inline bool keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
  args.insert(args.end(), names.begin(), names.end());
  const bool ok = plugtest::run_tool(args) == 0;
  g_usleep(200000);
  return ok;
}
// A click of the first button at (x, y) of the window.
inline bool click(const std::string& window, int x, int y) {
  const bool ok = plugtest::run_tool({"xdotool", "mousemove", "--window", window,
                                      std::to_string(x), std::to_string(y), "click", "1"}) == 0;
  g_usleep(300000);
  return ok;
}
// The window's place and size on the screen; -1 for what could not be read.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};
inline Geometry geometry(const std::string& window) {
  std::string out;
  plugtest::run_tool({"xdotool", "getwindowgeometry", "--shell", window}, &out);
  auto value = [&](const char* key) {
    const size_t at = out.find(std::string("\n") + key + "=");
    return at == std::string::npos ? -1 : atoi(out.c_str() + at + strlen(key) + 2);
  };
  Geometry g;
  g.x = value("X");
  g.y = value("Y");
  g.width = value("WIDTH");
  g.height = value("HEIGHT");
  return g;
}
// A click as above, x pixels left of the window's right edge: where the
// action area's buttons stay when the window is wider than it was.
inline bool click_from_right(const std::string& window, int x, int y) {
  const int width = geometry(window).width;
  return width >= 0 && click(window, width - x, y);
}
inline bool type(const std::string& text) {
  const bool ok = plugtest::run_tool({"xdotool", "type", "--delay", "60", text}) == 0;
  g_usleep(200000);
  return ok;
}

// A screenshot of the whole screen into the build tree's "screenshots".
inline std::string screenshot(const std::string& name) {
  const std::string dir = kesp_test_binary_dir() + "/screenshots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  const std::string path = dir + "/" + name + ".png";
  plugtest::run_tool({"import", "-window", "root", path});
  return path;
}

// The stored block of a "kesp_procedural_db_get_data" line ("NAME 3 SIZE
// HEX"), as bytes; empty when the call failed.
inline std::vector<uint8_t> stored_block(const std::string& text) {
  const std::string key = "kesp_procedural_db_get_data 3 ";
  const size_t at = text.find(key);
  std::vector<uint8_t> bytes;
  if (at == std::string::npos) return bytes;
  std::istringstream in(text.substr(at + key.size()));
  int size = 0;
  std::string hexdigits;
  in >> size >> hexdigits;
  for (size_t i = 0; i + 1 < hexdigits.size(); i += 2)
    bytes.push_back(uint8_t(std::stoi(hexdigits.substr(i, 2), nullptr, 16)));
  if (int(bytes.size()) != size) bytes.clear();
  return bytes;
}

}  // namespace dialogs
