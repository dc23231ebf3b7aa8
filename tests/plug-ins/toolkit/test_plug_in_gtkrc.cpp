// The personal gtkrc of the interactive plug-ins, in the real editor under an
// X server of the test's own: for every toolkit start (wkit's dialog, here
// smallpix's; the plug-ins' shared start, here procview's, blurwave's and
// tintwarp's) a FIFO, a link to an endless device and a directory in
// the gtkrc's place leave the plug-in's window opening and its run ending
// as usual, after the reader's message; a regular gtkrc is still parsed, its
// style colouring the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/plug-ins/dialog_driver.h"
#include "tests/support/special_files.h"
#include "tests/support/wait_until.h"
// Xlib last: its macros (None) would break the test framework's names.
#include "tests/plug-ins/window_close.h"
#include <X11/Xutil.h>

namespace {

// A style that paints every widget's background pure red.
constexpr const char* kRedStyle =
    "style \"gtkrc-test\" { bg[NORMAL] = \"#ff0000\" }\n"
    "widget_class \"*\" style \"gtkrc-test\"\n";

// The pixel at (x, y) of the window (decimal X window ID) as 0xRRGGBB on the
// 24-bit screen of the test's server; -1 when it could not be read.
long window_pixel(const std::string& window, int x, int y) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  XImage* image = XGetImage(dpy, Window(strtoul(window.c_str(), nullptr, 10)), x, y, 1, 1,
                            AllPlanes, ZPixmap);
  const long pixel = image ? long(XGetPixel(image, 0, 0) & 0xffffff) : -1;
  if (image) XDestroyImage(image);
  XCloseDisplay(dpy);
  return pixel;
}

struct Start {
  const char* what;
  const char* window;  // the title of the window the run opens
  std::string call;    // the procedure call that opens it, as pdb-calls takes it
};

struct Gtkrc {
  std::string what;
  std::function<bool(const std::string&)> make;
  std::string reason;  // why the plug-in does not read it; empty: it is read
};

TEST(PlugInGtkrc, EveryToolkitStartReadsOnlyARegularGtkrc) {
  dialogs::OwnDisplay display;
  ASSERT_TRUE(display.up()) << "needs Xvfb";
  batch::Editor editor({KESP_SMALLPIX_PATH, KESP_PROCVIEW_PATH, KESP_BLURWAVE_PATH, KESP_TINTWARP_PATH});
  // The plug-ins' personal directory: $HOME/.kesp-1.1 (the editor's own is
  // another, so what is said about this gtkrc comes from the plug-in).
  const std::string personal = editor.file(".kesp-1.1");
  ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
  const std::string gtkrc = personal + "/gtkrc";
  const std::string icon = editor.file("x.ico");
  const std::vector<Start> starts = {
      {"wkit's dialog", "Save As Smallpix", "file_smallpix_save 0 $img $l '" + icon + "' '" + icon + "' x"},
      {"the extensions' toolkit start", "Proc View", "extension_proc_view 0"},
      {"blurwave's start", "IIR Gaussian Blur", "plug_in_blurwave 0 $img $l 0.0 0 0"},
      {"tintwarp's start", "tintwarp", "plug_in_tintwarp 0 $img $l 0 0 0 0 0 0"},
  };
  std::vector<Gtkrc> kinds = {
      {"a regular file", [](const std::string& p) { return write_file(p, kRedStyle); }, ""}};
  for (const SpecialFile& s : special_files())
    kinds.push_back({s.what, s.make, s.reason()});
  int run = 0;
  for (const Start& start : starts) {
    for (const Gtkrc& kind : kinds) {
      SCOPED_TRACE(std::string(start.what) + ", the gtkrc " + kind.what);
      remove(gtkrc.c_str());  // a file, a link or an empty directory
      ASSERT_TRUE(kind.make(gtkrc));
      const std::string out = editor.file("calls" + std::to_string(run));
      const std::string errors = editor.file("stderr" + std::to_string(run++));
      const std::string script = batch::pdb_calls(
          out, {"img=kesp_image_new 6 4 0", "l=kesp_layer_new $img 6 4 0 'Background' 100.0 0",
                "kesp_image_add_layer $img $l 0", start.call});
      {
        // Should a plug-in open the FIFO after all, it is let go well
        // before the window is given up, and the test fails on that.
        FifoDeadline release(gtkrc, 20);
        dialogs::Running kesp(editor, {script}, errors);
        ASSERT_TRUE(kesp.started());
        const std::string window = dialogs::find_window(start.window);
        EXPECT_FALSE(window.empty()) << read_file(errors);
        if (kind.reason.empty() && !window.empty()) {
          // The style was parsed: the window's corner turns red.
          EXPECT_TRUE(test_support::wait_until([&] { return window_pixel(window, 1, 1) == 0xff0000; }))
              << std::hex << window_pixel(window, 1, 1);
          dialogs::screenshot("plug-in-gtkrc-" + std::to_string(run));
        }
        if (!window.empty()) {
          EXPECT_TRUE(dialogs::close(window));
        }
        const int status = kesp.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_file(errors);
        EXPECT_FALSE(release.fired()) << "the plug-in waited on the FIFO";
      }
      // The call returned to the script, which went on to quit.
      const std::string name = start.call.substr(0, start.call.find(' '));
      EXPECT_NE(read_file(out).find(name + " "), std::string::npos) << read_file(out);
      const std::string said = read_file(errors);
      const std::string message = "Could not read \"" + gtkrc + "\"";
      if (!kind.reason.empty())
        EXPECT_NE(said.find(message + ": " + kind.reason + "\n"), std::string::npos) << said;
      else
        EXPECT_EQ(said.find(message), std::string::npos) << said;
      struct stat st;
      ASSERT_EQ(lstat(gtkrc.c_str(), &st), 0) << "the gtkrc is left where it was";
    }
  }
}

}  // namespace
