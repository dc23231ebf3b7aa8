// The image menu's entries over the states of the active display's image.
#include <map>

#include "display/qdisplay_ops.h"
#include "model/channel_ops.h"
#include "model/image_mask.h"
#include "pdb/pdb_ports.h"
#include "tests/display/display_fixture.h"

using namespace display_test;

namespace {

// The last value reported for each menu path. A path that is missing was not touched since the
// last clear, which the tests tell apart from an entry switched off.
std::map<std::string, bool> sensitive;
std::map<std::string, bool> states;

// Fixture that catches the menu updates in the two maps instead of passing them to real menus.
// Entries of other menus are ignored, and the keys are paths without the "<Image>" prefix.
class SensitivityTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    sensitive.clear();
    states.clear();
    // The "<Image>" entries below "<Image>".
    PdbPorts port = pdb_ports();
    port.menus.set_sensitive_translated = [](const char* prefix, const char* path, gboolean on) {
      if (std::string(prefix) == "<Image>") sensitive[path] = on;
    };
    port.menus.set_state_translated = [](const char* prefix, const char* path, gboolean on) {
      if (std::string(prefix) == "<Image>") states[path] = on;
    };
    pdb_ports_install(port);
  }
};

// The layer type has no alpha, which is why the indexed case wants both Add Alpha Channel entries
// on while the RGB image from patterned_image wants its entry off.
KespImage* indexed_image(int w, int h) {
  KespImage* im = qimage_new(w, h, INDEXED);
  kesp_image_add_layer(im, layer_new(im, w, h, INDEXED_GIMAGE, "index", 255, 0), -1);
  return im;
}

// Each case lists only the entries that tell its state apart, so an entry reported but not listed
// is not checked.
TEST_F(SensitivityTest, EntriesFollowTheImageTypeLayersAndFloatingSelection) {
  struct Case {
    const char* name;
    // A function rather than an image, so each image is built in its own round, after the fixture
    // has been set up.
    std::function<KespImage*()> make;
    std::map<std::string, bool> want;
  } cases[] = {
      {"rgb", [] { return patterned_image(20, 20); },
       {{"/File/Close", true}, {"/Edit", true}, {"/Image/RGB", false}, {"/Image/Grayscale", true},
        {"/Image/Colors/Levels", true}, {"/Image/Colors/Desaturate", true},
        {"/Layers/Anchor Layer", false}, {"/Layers/Merge Visible Layers", true},
        {"/Layers/Add Alpha Channel", false}, {"/Layers/Stack/Previous Layer", false},
        {"/Select/Save To Channel", true}, {"/Filters", true}, {"/Image/Channel Ops", true}}},
      {"gray", [] { return patterned_image(20, 20, GRAY); },
       {{"/Image/Grayscale", false}, {"/Image/Colors/Levels", true},
        {"/Image/Colors/Color Balance", false}, {"/Image/Colors/Hue-Saturation", false},
        {"/Image/Colors/Desaturate", false}}},
      {"indexed", [] { return indexed_image(20, 20); },
       {{"/Image/Indexed", false}, {"/Image/Colors/Threshold", false}, {"/Image/Colors/Levels", false},
        {"/Image/Colors/Invert", false}, {"/Image/Alpha/Add Alpha Channel", true},
        {"/Layers/Add Alpha Channel", true}}},
      {"empty", [] { return qimage_new(20, 20, RGB); },
       {{"/File/Save", true}, {"/Edit", false}, {"/Select", false}, {"/Filters", false},
        {"/Image/Histogram", false}, {"/Layers/Flatten Image", false}}},
      {"floating", [] {
         KespImage* im = patterned_image(20, 20);
         // The 5 × 5 selection at (2, 2) must exist before the float, which turns the selected
         // pixels into a floating selection. While that exists only anchoring is wanted on, and
         // merging, flattening and moving through the stack are off.
         channel_combine_rect(kesp_image_get_mask(im), 2, 2, 2, 5, 5);
         qimage_mask_float(im, kesp_image_active_drawable(im), 1, 1);
         return im;
       },
       {{"/Layers/Anchor Layer", true}, {"/Layers/Merge Visible Layers", false},
        {"/Layers/Flatten Image", false}, {"/Layers/Stack/Next Layer", false},
        {"/Select/Save To Channel", false}}},
  };
  for (const Case& c : cases) {
    // Emptied for every case, so a value left by the image before cannot stand in for an entry
    // this display failed to report.
    sensitive.clear();
    QDisplay* d = display(c.make(), 0x101, 20, 20);
    qdisplay_set_menu_sensitivity(d);
    for (const auto& [path, on] : c.want) {
      // Checked before the lookup because operator[] would insert a missing path as false, and an
      // entry never reported would then pass wherever false is wanted.
      ASSERT_TRUE(sensitive.count(path)) << c.name << " " << path;
      EXPECT_EQ(sensitive[path], on) << c.name << " " << path;
    }
  }
  // Toggles with a display; without one most entries off, toggles untouched.
  EXPECT_TRUE(states.at("/View/Toggle Guides"));
  // Both maps start empty for the call without a display, so the empty states map below proves
  // that no toggle was set.
  states.clear();
  sensitive.clear();
  qdisplay_set_menu_sensitivity(nullptr);
  EXPECT_TRUE(states.empty());
  // Here at() throws for a path that was not reported, so these entries must be switched off
  // explicitly and not merely left alone.
  for (const char* path : {"/File/Save", "/View", "/Image", "/Image/Colors", "/Image/Alpha",
                           "/Image/Channel Ops", "/Layers/Stack", "/Filters"})
    EXPECT_FALSE(sensitive.at(path)) << path;
  // This entry stays on even with no display, whereas the floating selection in the table above
  // turns it off.
  EXPECT_TRUE(sensitive.at("/Select/Save To Channel"));
  EXPECT_FALSE(sensitive.count("/Image/RGB"));  // kept as it was
}

}  // namespace
