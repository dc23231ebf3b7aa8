// The brush, pattern, gradient and palette procedures in process, on
// resource files written into a private directory: lists, the active
// members, the copies of brush masks, pattern pixels and gradient samples,
// the global paint options (tools/tool_options.h), the painting colours, and
// the popups refused without an interface.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "base/flags.h"
#include "resources/brushes.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/pdb/procs/resource_files.h"
#include "tests/resources/resource_fixtures.h"
#include "tools/tool_options.h"

namespace {

using namespace procs_test;

// Each test starts from the same state: the files of write_resource_files loaded, Dot as the
// active brush, Ramp as the current gradient, opacity 1.0 and paint mode 0. The names, sizes and
// samples expected below rest on those files, so changing their contents means changing the tests
// too.
class ResourceProcs : public Procs {
 protected:
  void SetUp() override {
    Procs::SetUp();
    // These two values outlive a test: the brush test leaves opacity 0.5 and mode 15 behind, which
    // the next one would otherwise inherit.
    paint_options_set_global_opacity(1.0);
    paint_options_set_global_paint_mode(0);
    // The files must exist before the loaders below run. A failed write ends SetUp here, and gtest
    // then skips the test body.
    ASSERT_TRUE(write_resource_files(dir_));
    brushes_init(FALSE);
    // Chosen by name, so that no test depends on which brush the load itself makes active.
    brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Dot"));
    patterns_init(FALSE);
    gradients_init(FALSE);
    gradients_set_active_by_name("Ramp");
    // Palettes of an earlier test go first, because the palette test expects exactly one after the
    // load.
    palettes_save_and_free();
    palettes_init(FALSE);
  }
  void TearDown() override {
    gradients_free();  // gradients_init adds to the list
    Procs::TearDown();
  }
  // A member, so that the directory is still there in TearDown and the tests can add files to it
  // or read them back.
  TempDir dir_;
};

// Copies n C strings out of return value v, so that they compare by content and outlive the reply.
// The n is the count the procedure returned; nothing checks it against the array, and too large a
// count would read past the end.
std::vector<std::string> strings(const Reply& r, int v, int n) {
  auto** names = static_cast<char**>(r.value(v).value.pdb_pointer);
  return std::vector<std::string>(names, names + n);
}
// The same for a float array. Here n counts doubles, not colours: two gradient samples are n = 8.
std::vector<double> doubles(const Reply& r, int v, int n) {
  auto* p = static_cast<const double*>(r.value(v).value.pdb_pointer);
  return std::vector<double>(p, p + n);
}

TEST_F(ResourceProcs, ListsInListOrderAndFailWhenNothingIsLoaded) {
  Reply brushes = call("kesp_brushes_list");
  ASSERT_TRUE(brushes.ok());
  // In the three list procedures return value 0 is the count and value 1 the array of names.
  EXPECT_EQ(strings(brushes, 1, brushes.i(0)), (std::vector<std::string>{"Bar", "Dot"}));
  Reply patterns = call("kesp_patterns_list");
  ASSERT_TRUE(patterns.ok());
  EXPECT_EQ(strings(patterns, 1, patterns.i(0)), (std::vector<std::string>{"Ash", "Grid"}));
  Reply gradients = call("kesp_gradients_get_list");
  ASSERT_TRUE(gradients.ok());
  EXPECT_EQ(strings(gradients, 1, gradients.i(0)), (std::vector<std::string>{"Blue", "Ramp"}));

  // Each kind is emptied in its own way; for patterns it is a load with TRUE, where SetUp passes
  // FALSE.
  brushes_free();
  patterns_init(TRUE);
  gradients_free();
  for (const char* proc : {"kesp_brushes_list", "kesp_patterns_list", "kesp_gradients_get_list",
                           "kesp_gradients_get_active"}) {
    Reply r = call(proc);
    EXPECT_EQ(r.status(), PDB_EXECUTION_ERROR) << proc;
    EXPECT_TRUE(r.cleared()) << proc;
  }
  // Loaded again, so that gradients_free in TearDown meets a filled list as it does after the
  // other tests.
  gradients_init(FALSE);
}

TEST_F(ResourceProcs, BrushesActiveSpacingOptionsAndData) {
  Reply active = call("kesp_brushes_get_brush");
  ASSERT_TRUE(active.ok());
  // The values are name, width, height and spacing: Dot is 3 by 2 with spacing 25.
  EXPECT_STREQ(active.s(0), "Dot");
  EXPECT_EQ(active.i(1), 3);
  EXPECT_EQ(active.i(2), 2);
  EXPECT_EQ(active.i(3), 25);
  EXPECT_TRUE(call("kesp_brushes_set_brush", {S("Bar")}).ok());
  EXPECT_STREQ(call("kesp_brushes_get_brush").s(0), "Bar");
  EXPECT_EQ(call("kesp_brushes_set_brush", {S("None")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_brushes_set_brush", {S(nullptr)}).status(), PDB_EXECUTION_ERROR);

  // Spacing runs from 0 to 1000, both refusals lying one step outside. The value goes to Bar,
  // active since the call above, which is why Dot still reports 25 further down.
  EXPECT_TRUE(call("kesp_brushes_set_spacing", {I(1000)}).ok());
  EXPECT_EQ(call("kesp_brushes_get_spacing").i(0), 1000);
  EXPECT_EQ(call("kesp_brushes_set_spacing", {I(1001)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_brushes_set_spacing", {I(-1)}).status(), PDB_EXECUTION_ERROR);

  // The procedures speak in percent and the option holds a fraction: 50 is stored as 0.5 and read
  // back as 50. Anything above 100 is refused, not clamped.
  EXPECT_TRUE(call("kesp_brushes_set_opacity", {F(50)}).ok());
  EXPECT_DOUBLE_EQ(paint_options_get_global_opacity(), 0.5);
  EXPECT_DOUBLE_EQ(call("kesp_brushes_get_opacity").f(0), 50.0);
  EXPECT_EQ(call("kesp_brushes_set_opacity", {F(100.5)}).status(), PDB_EXECUTION_ERROR);
  // 15 is the highest paint mode accepted.
  EXPECT_TRUE(call("kesp_brushes_set_paint_mode", {I(15)}).ok());
  EXPECT_EQ(call("kesp_brushes_get_paint_mode").i(0), 15);
  EXPECT_EQ(call("kesp_brushes_set_paint_mode", {I(16)}).status(), PDB_EXECUTION_ERROR);

  // Opacity 1.0 and mode 0 whatever the options; "" is the active brush.
  for (const char* name : {"Dot", ""}) {
    SCOPED_TRACE(name);
    // Bar is active until here, so the first pass also shows that a lookup by name ignores the
    // active brush. The empty name needs Dot active to give the same values.
    if (!*name) call("kesp_brushes_set_brush", {S("Dot")});
    Reply data = call("kesp_brushes_get_brush_data", {S(name)});
    ASSERT_TRUE(data.ok());
    EXPECT_STREQ(data.s(0), "Dot");
    EXPECT_DOUBLE_EQ(data.f(1), 1.0);
    EXPECT_EQ(data.i(2), 25);
    EXPECT_EQ(data.i(3), 0);
    EXPECT_EQ(data.i(4), 3);
    EXPECT_EQ(data.i(5), 2);
    // The byte count, 3 × 2 with one byte for each mask pixel; the mask itself follows as value 7.
    EXPECT_EQ(data.i(6), 6);
    EXPECT_EQ(data.byte_values(7, 6), (std::vector<int>{1, 2, 3, 4, 5, 255}));
    data.bytes(7)[0] = 99;  // the caller's copy
  }
  // Both passes wrote 99 into their reply. The mask of the active brush, Dot, must still begin
  // with 1; a reply that shared its memory would show 99 here.
  EXPECT_EQ(temp_buf_data(kesp_brush_get_mask(brushes_get_active()))[0], 1);
  EXPECT_EQ(call("kesp_brushes_get_brush_data", {S("None")}).status(), PDB_EXECUTION_ERROR);

  // A refresh reads the files again.
  ASSERT_TRUE(write_file(dir_.file("brushes/new.qbr"),
                         resfix::brush_file(2, 1, 1, std::string("New") + '\0', "\x01")));
  EXPECT_TRUE(call("kesp_brushes_refresh").ok());
  // Bar and Dot plus the file just written.
  EXPECT_EQ(call("kesp_brushes_list").i(0), 3);
}

TEST_F(ResourceProcs, PatternsActiveAndData) {
  EXPECT_TRUE(call("kesp_patterns_set_pattern", {S("Grid")}).ok());
  Reply active = call("kesp_patterns_get_pattern");
  ASSERT_TRUE(active.ok());
  EXPECT_STREQ(active.s(0), "Grid");
  EXPECT_EQ(active.i(1), 2);
  EXPECT_EQ(active.i(2), 1);
  // A refused name must leave Grid active, since the empty name in the first case below stands for
  // it.
  EXPECT_EQ(call("kesp_patterns_set_pattern", {S("None")}).status(), PDB_EXECUTION_ERROR);
  // The name asked for and the name reported differ when the active pattern is meant. The size of
  // bytes must be w × h × bpp: 2 × 1 × 3 = 6 for Grid, 1 × 2 × 1 = 2 for Ash.
  struct Case {
    const char* name;
    const char* found;
    int w, h, bpp;
    std::vector<int> bytes;
  } cases[] = {{"", "Grid", 2, 1, 3, {1, 2, 3, 4, 5, 6}}, {"Ash", "Ash", 1, 2, 1, {7, 8}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Reply data = call("kesp_patterns_get_pattern_data", {S(k.name)});
    ASSERT_TRUE(data.ok());
    EXPECT_STREQ(data.s(0), k.found);
    EXPECT_EQ(data.i(1), k.w);
    EXPECT_EQ(data.i(2), k.h);
    EXPECT_EQ(data.i(3), k.bpp);
    EXPECT_EQ(data.i(4), int(k.bytes.size()));
    EXPECT_EQ(data.byte_values(5, data.i(4)), k.bytes);
  }
  EXPECT_EQ(call("kesp_patterns_get_pattern_data", {S("None")}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(ResourceProcs, GradientsSetAndSampled) {
  EXPECT_STREQ(call("kesp_gradients_get_active").s(0), "Ramp");
  EXPECT_EQ(call("kesp_gradients_set_active", {S("None")}).status(), PDB_EXECUTION_ERROR);

  // A sample is four doubles, red, green, blue and alpha, so two samples make 8 values. They lie
  // at the two ends of Ramp: opaque black, then opaque white.
  Reply two = call("kesp_gradients_sample_uniform", {I(2)});
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.i(0), 8);
  EXPECT_EQ(doubles(two, 1, 8), (std::vector<double>{0, 0, 0, 1, 1, 1, 1, 1}));
  Reply three = call("kesp_gradients_sample_uniform", {I(3)});
  // Three samples lie at 0, 0.5 and 1. Index 4 is the red of the middle one, compared with a
  // tolerance because it is interpolated.
  EXPECT_NEAR(doubles(three, 1, 12)[4], 0.5, 1e-9);
  // Uniform sampling wants at least two samples, unlike kesp_gradients_get_gradient_data, which
  // takes a size of 1.
  EXPECT_EQ(call("kesp_gradients_sample_uniform", {I(1)}).status(), PDB_EXECUTION_ERROR);
  // 4n must stay an INT32 count of values that one block holds.
  EXPECT_EQ(call("kesp_gradients_sample_uniform", {I(0x20000000)}).status(), PDB_EXECUTION_ERROR);

  // Blue keeps one colour and its alpha equals the position, so the fourth value of a sample tells
  // where it was taken.
  EXPECT_TRUE(call("kesp_gradients_set_active", {S("Blue")}).ok());
  // Deliberately not ascending: the samples come back in the order of the positions given, alpha 1
  // before alpha 0.25.
  const double positions[] = {1.0, 0.25};
  Reply custom = call("kesp_gradients_sample_custom", {I(2), P(PDB_FLOATARRAY, positions)});
  ASSERT_TRUE(custom.ok());
  EXPECT_EQ(custom.i(0), 8);
  EXPECT_EQ(doubles(custom, 1, 8), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 0.25}));
  // Positions are clamped to 0 .. 1, infinite ones too; NaN has no place.
  const double ends[] = {-INFINITY, INFINITY, -0.5, 7.0};
  Reply clamped = call("kesp_gradients_sample_custom", {I(4), P(PDB_FLOATARRAY, ends)});
  ASSERT_TRUE(clamped.ok());
  EXPECT_EQ(doubles(clamped, 1, 16),
            (std::vector<double>{0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1}));
  // One NaN refuses the whole call, although 0.5 beside it is valid, and no samples are returned.
  const double nan[] = {0.5, NAN};
  Reply r = call("kesp_gradients_sample_custom", {I(2), P(PDB_FLOATARRAY, nan)});
  EXPECT_EQ(r.status(), PDB_CALLING_ERROR);
  EXPECT_TRUE(r.cleared());
  EXPECT_EQ(call("kesp_gradients_sample_custom", {I(0), P(PDB_FLOATARRAY, nullptr)}).status(),
            PDB_EXECUTION_ERROR);
}

// The data of a named gradient, made current only while it is sampled.
TEST_F(ResourceProcs, GradientDataSamplesTheNamedGradientAndRestoresTheCurrent) {
  // size is what the caller asks for and samples what comes back. Sizes from 1 to 10000 are taken
  // as they are; 0, -5 and 10001 do not fail but give 40 samples.
  struct Case {
    const char* name;
    int size;
    const char* found;
    int samples;
  } cases[] = {{"Blue", 1, "Blue", 1}, {"Blue", 3, "Blue", 3},   {"", 2, "Ramp", 2},
               {"Blue", 0, "Blue", 40}, {"Blue", 10001, "Blue", 40}, {"Ramp", -5, "Ramp", 40},
               {"Ramp", 10000, "Ramp", 10000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.size));
    Reply r = call("kesp_gradients_get_gradient_data", {S(k.name), I(k.size)});
    ASSERT_TRUE(r.ok());
    EXPECT_STREQ(r.s(0), k.found);
    ASSERT_EQ(r.i(1), 4 * k.samples);
    const std::vector<double> v = doubles(r, 2, r.i(1));
    const bool blue = std::string(k.found) == "Blue";
    // The first sample is the colour at 0.0; the last at 1.0 when there are two or more.
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 4),
              blue ? (std::vector<double>{0, 0, 1, 0}) : (std::vector<double>{0, 0, 0, 1}));
    // With a single sample the last four values are the first ones too: Blue at size 1 ends with
    // alpha 0, not 1.
    if (k.samples > 1)
      EXPECT_EQ(std::vector<double>(v.end() - 4, v.end()),
                blue ? (std::vector<double>{0, 0, 1, 1}) : (std::vector<double>{1, 1, 1, 1}));
    // Checked after each case, because a Blue left current would also change what the empty name
    // finds later in the table.
    EXPECT_STREQ(current_gradient->name, "Ramp") << "the current gradient comes back";
  }
  EXPECT_EQ(call("kesp_gradients_get_gradient_data", {S("None"), I(4)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_gradients_get_gradient_data", {S(nullptr), I(4)}).status(), PDB_EXECUTION_ERROR);
}

TEST_F(ResourceProcs, PaletteColoursSwapDefaultsAndRefresh) {
  const guint8 fg[] = {12, 34, 56}, bg[] = {200, 100, 0};
  EXPECT_TRUE(call("kesp_palette_set_foreground", {P(PDB_COLOR, fg)}).ok());
  EXPECT_TRUE(call("kesp_palette_set_background", {P(PDB_COLOR, bg)}).ok());
  EXPECT_EQ(call("kesp_palette_get_foreground").byte_values(0, 3), (std::vector<int>{12, 34, 56}));
  // Two swaps in a row must give back the first pair, which shows that both colours move and
  // neither is overwritten.
  EXPECT_TRUE(call("kesp_palette_swap_colors").ok());
  EXPECT_EQ(call("kesp_palette_get_foreground").byte_values(0, 3), (std::vector<int>{200, 100, 0}));
  EXPECT_TRUE(call("kesp_palette_swap_colors").ok());
  EXPECT_EQ(call("kesp_palette_get_foreground").byte_values(0, 3), (std::vector<int>{12, 34, 56}));
  EXPECT_EQ(call("kesp_palette_get_background").byte_values(0, 3), (std::vector<int>{200, 100, 0}));
  EXPECT_TRUE(call("kesp_palette_set_default_colors").ok());
  // The defaults are black on white, whatever was set before.
  EXPECT_EQ(call("kesp_palette_get_foreground").byte_values(0, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(call("kesp_palette_get_background").byte_values(0, 3), (std::vector<int>{255, 255, 255}));

  // An edited palette is written before the reload, so the edit survives.
  ASSERT_EQ(num_palettes, 1);
  // With the count asserted to be 1, the head of the list is the palette read from the file.
  auto* pal = static_cast<Palette*>(palettes_list->data);
  palette_add_color(pal, "Two", 4, 5, 6);
  EXPECT_TRUE(call("kesp_palette_refresh").ok());
  ASSERT_EQ(num_palettes, 1);
  // Fetched again from the list: after the reload the earlier pointer may belong to a palette that
  // no longer exists.
  pal = static_cast<Palette*>(palettes_list->data);
  // The colour from the file and the added one. The flag below must be clear, as the list now
  // matches the disk.
  EXPECT_EQ(pal->n_colors, 2);
  EXPECT_FALSE(pal->changed);
  // The file itself is read, to show that the edit reached the disk and did not merely stay in
  // memory.
  EXPECT_NE(read_file(dir_.file("palettes/Pal")).find("Two"), std::string::npos);
}

// Without an interface there is no display for a dialog: every popup is
// refused, also for a callback that exists.
TEST_F(ResourceProcs, PopupsAreRefusedWithoutAnInterface) {
  // The flag is global to the process, so its value is kept and put back for the tests that
  // follow.
  const gboolean saved = no_interface;
  no_interface = TRUE;
  const char* cb = "kesp_brushes_refresh";  // any procedure that exists
  Reply brush = call("kesp_brushes_popup", {S(cb), S("Brushes"), S("Dot"), F(1.0), I(-1), I(0)});
  Reply pattern = call("kesp_patterns_popup", {S(cb), S("Patterns"), S("")});
  Reply gradient = call("kesp_gradients_popup", {S(cb), S("Gradients"), S("Ramp"), I(8)});
  for (const Reply* r : {&brush, &pattern, &gradient}) EXPECT_EQ(r->status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_gradients_set_popup", {S(cb), S("Ramp")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_brushes_close_popup", {S(cb)}).status(), PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_patterns_set_popup", {S(cb), S("Ash")}).status(), PDB_EXECUTION_ERROR);
  // Put back before the last two calls, so that those are refused for their own arguments. The
  // checks above are EXPECT and not ASSERT, so a failure among them cannot skip this line.
  no_interface = saved;
  // Mode 16 and a missing callback are refused with an interface too.
  EXPECT_EQ(call("kesp_brushes_popup", {S(cb), S("B"), S(""), F(1.0), I(0), I(16)}).status(),
            PDB_EXECUTION_ERROR);
  EXPECT_EQ(call("kesp_patterns_popup", {S("no_such_proc"), S("P"), S("")}).status(),
            PDB_EXECUTION_ERROR);
}

}  // namespace
