// qlt and smallpix end to end in the real editor's batch mode: an image
// with alpha, a mask, a channel, a selection, guides and 300 dpi saved as
// qlt, qltgz and qltbz2 and loaded back through the editor's file loader
// (by extension); a gray icon saved and loaded by its extension.
#include <gtest/gtest.h>

#include <map>

#include "tests/plug-ins/batch_editor.h"

namespace {

// The result lines of the script by call name, in order.
std::multimap<std::string, std::string> lines_of(const std::string& text) {
  // A multimap puts equal keys in order of insertion, so the lines of one call stay in the order
  // the script wrote them. A line without a space is its own key, because find then gives npos and
  // substr takes the whole line.
  std::multimap<std::string, std::string> m;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) m.emplace(line.substr(0, line.find(' ')), line);
  return m;
}

// Gives whole lines, not just the values, and an empty vector for a name that was never written,
// so comparing it with the expected lines also catches a call that did not run.
std::vector<std::string> all(const std::multimap<std::string, std::string>& m, const std::string& name) {
  std::vector<std::string> v;
  for (auto [it, end] = m.equal_range(name); it != end; ++it) v.push_back(it->second);
  return v;
}

constexpr auto& q = batch::quoted;

TEST(FilePlugInsEndToEnd, QltArchivesLoadBackWhole) {
  batch::Editor editor({KESP_QLT_PATH, KESP_SMALLPIX_PATH});
  const std::string out = editor.file("calls");
  // A name before = holds the result of its call for the later ones, which use it with a $, so the
  // order of the list matters. The two pixels of Top differ in their last byte, the alpha: 00 at x
  // = 0 and ff at x = 1, which the checks on the loaded pixels rely on.
  std::vector<std::string> calls = {
      "img=kesp_image_new 8 6 0",
      "bg=kesp_layer_new $img 8 6 0 'Background' 100.0 0",
      "kesp_image_add_layer $img $bg 0",
      "top=kesp_layer_new $img 4 3 1 'Top' 50.0 3",
      "kesp_image_add_layer $img $top 0",
      "kesp_drawable_set_pixel $top 0 0 4 ff000000",
      "kesp_drawable_set_pixel $top 1 0 4 00ff00ff",
      "kesp_layer_set_offsets $top 2 1",
      "mask=kesp_layer_create_mask $top 0",
      "kesp_image_add_layer_mask $img $top $mask",
      "kesp_channel_set_name $mask 'Top_mask'",
      "ch=kesp_channel_new $img 8 6 'Spot' 30.0 255",
      "kesp_image_add_channel $img $ch 0",
      "kesp_selection_all $img",
      "kesp_image_add_hguide $img 2",
      "kesp_image_add_vguide $img 5",
      "kesp_image_set_resolution $img 300.0 300.0",
      "kesp_image_set_active_layer $img $top",
      "kesp_image_set_active_channel $img $ch",
  };
  // The three saves come before any load and use the same image. The drawable passed is $bg, yet
  // the checks below expect both layers back: the whole image is saved, not the one drawable.
  for (const char* ext : {"qlt", "qltgz", "qltbz2"}) {
    const std::string path = editor.file(std::string("whole.") + ext);
    calls.push_back("file_qlt_save 1 $img $bg " + q(path) + " " + q(path) + " 0.75 0.0 1 0");
  }
  for (const char* ext : {"qlt", "qltgz", "qltbz2"}) {
    const std::string path = editor.file(std::string("whole.") + ext);
    // The loop deduces an initializer_list, which needs one type for all its elements, hence
    // std::string around the plain literals. The names a, l, m, g and h are set anew for each
    // extension, so every query goes to the image loaded last.
    for (const std::string& c :
         {"a=kesp_file_load 1 " + q(path) + " " + q(path), std::string("kesp_image_get_layers $a"),
          std::string("l=kesp_image_get_active_layer $a"), std::string("kesp_layer_get_name $l"),
          std::string("kesp_layer_get_mode $l"), std::string("kesp_drawable_offsets $l"),
          std::string("kesp_drawable_get_pixel $l 0 0"), std::string("kesp_drawable_get_pixel $l 1 0"),
          std::string("m=kesp_layer_mask $l"), std::string("kesp_channel_get_name $m"),
          std::string("kesp_image_get_channels $a"),
          std::string("kesp_selection_is_empty $a"), std::string("g=kesp_image_find_next_guide $a 0"),
          std::string("kesp_image_get_guide_orientation $a $g"), std::string("h=kesp_image_find_next_guide $a $g"),
          std::string("kesp_image_get_guide_orientation $a $h"), std::string("kesp_image_get_resolution $a")})
      calls.push_back(c);
  }
  std::string log;
  const int status = editor.run({batch::pdb_calls(out, calls)}, &log, 120);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  const auto m = lines_of(read_file(out));
  // The 3 after the name is the status of a call that succeeded; a refused save gives 0 instead,
  // as the indexed icon further down shows.
  EXPECT_EQ(all(m, "file_qlt_save"), std::vector<std::string>(3, "file_qlt_save 3"));
  // For calls whose answer must be the same for all three archives. The count is compared along
  // with the text, so a missing line fails as well as a wrong one.
  auto expect_three = [&](const std::string& name, const std::string& line) {
    EXPECT_EQ(all(m, name), std::vector<std::string>(3, line)) << name;
  };
  // The count is checked on its own because the loop on the next line would pass with no lines at
  // all. That loop compares only the start of each line, since the ID of the loaded image follows
  // it.
  EXPECT_EQ(all(m, "kesp_file_load").size(), 3u);
  for (const std::string& l : all(m, "kesp_file_load")) EXPECT_EQ(l.rfind("kesp_file_load 3 ", 0), 0u) << l;
  // Status 3, then the number of layers, 2; the IDs after them are not fixed and are left out of
  // the comparison.
  for (const std::string& l : all(m, "kesp_image_get_layers")) EXPECT_EQ(l.rfind("kesp_image_get_layers 3 2 ", 0), 0u) << l;
  expect_three("kesp_layer_get_name", "kesp_layer_get_name 3 'Top'");
  expect_three("kesp_layer_get_mode", "kesp_layer_get_mode 3 3");
  expect_three("kesp_drawable_offsets", "kesp_drawable_offsets 3 2 1");
  std::vector<std::string> pixels = all(m, "kesp_drawable_get_pixel");
  // Two pixels for each of three archives. The loop below reads pairs by index, so any other size
  // has to stop the test here.
  ASSERT_EQ(pixels.size(), 6u);
  // The alpha goes through JPEG too: near 0 and near 255.
  auto alpha = [](const std::string& line) { return std::stoi(line.substr(line.size() - 2), nullptr, 16); };
  // Even entries are the pixel at x = 0, saved with alpha 00, and odd ones that at x = 1, saved
  // with ff. The limits allow an error of 15 levels: 00 to 0f and f0 to ff.
  for (size_t i = 0; i < 6; i += 2) {
    EXPECT_LT(alpha(pixels[i]), 16) << pixels[i];
    EXPECT_GT(alpha(pixels[i + 1]), 239) << pixels[i + 1];
  }
  const std::vector<std::string> names = all(m, "kesp_channel_get_name");
  EXPECT_EQ(names, std::vector<std::string>(3, "kesp_channel_get_name 3 'Top_mask'"));
  // One channel, Spot. The layer mask and the selection are stored in the archive too, but must
  // not come back as channels of the image.
  for (const std::string& l : all(m, "kesp_image_get_channels"))
    EXPECT_EQ(l.rfind("kesp_image_get_channels 3 1 ", 0), 0u) << l;
  expect_three("kesp_selection_is_empty", "kesp_selection_is_empty 3 0");
  std::vector<std::string> orientations = all(m, "kesp_image_get_guide_orientation");
  // Sorted, so the order in which the guides come back does not matter: each archive must give one
  // horizontal guide (1) and one vertical (2).
  std::sort(orientations.begin(), orientations.end());
  EXPECT_EQ(orientations, (std::vector<std::string>{"kesp_image_get_guide_orientation 3 1",
                                                    "kesp_image_get_guide_orientation 3 1",
                                                    "kesp_image_get_guide_orientation 3 1",
                                                    "kesp_image_get_guide_orientation 3 2",
                                                    "kesp_image_get_guide_orientation 3 2",
                                                    "kesp_image_get_guide_orientation 3 2"}));
  expect_three("kesp_image_get_resolution", "kesp_image_get_resolution 3 300 300");
}

TEST(FilePlugInsEndToEnd, IconsGoByTheirExtension) {
  batch::Editor editor({KESP_QLT_PATH, KESP_SMALLPIX_PATH});
  const std::string out = editor.file("calls"), icon = editor.file("dot.ico");
  // The plain kesp_file_save and kesp_file_load are called here, not the plug-in's own procedure,
  // so the .ico ending has to lead to it. Each pixel is two bytes, gray and then alpha: white, a
  // transparent one, and 40.
  const std::string script = "(pdb-calls \"" + out + "\" \"img=kesp_image_new 3 1 1\" " +
                             "\"l=kesp_layer_new $img 3 1 3 'Icon' 100.0 0\" \"kesp_image_add_layer $img $l 0\" " +
                             "\"kesp_drawable_set_pixel $l 0 0 2 ffff\" \"kesp_drawable_set_pixel $l 1 0 2 0000\" " +
                             "\"kesp_drawable_set_pixel $l 2 0 2 40ff\" " +
                             "\"kesp_file_save 1 $img $l " + q(icon) + " " + q(icon) + "\" " +
                             "\"a=kesp_file_load 1 " + q(icon) + " " + q(icon) + "\" " +
                             "\"b=kesp_image_get_active_layer $a\" \"kesp_layer_get_name $b\" " +
                             "\"kesp_drawable_type $b\" \"kesp_drawable_get_pixel $b 2 0\")";
  std::string log;
  const int status = editor.run({script}, &log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  // The whole file is compared, header included. White becomes h, alpha 00 a dot and gray 40 the
  // letter c. The general save call has no argument for an icon name, so the identifiers carry
  // smallpix.
  EXPECT_EQ(read_file(icon),
            "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n/*  Image name: smallpix  */\n\n\n"
            "#define smallpix_width 3\n#define smallpix_height 1\nstatic char *smallpix_bits [] = \n{\n"
            "  \"h.c\"\n};\n");
  const auto m = lines_of(read_file(out));
  EXPECT_EQ(all(m, "kesp_file_save"), std::vector<std::string>{"kesp_file_save 3"});
  // The layer was called Icon when saved. The loaded layer is Background, so a layer name does not
  // survive in an icon.
  EXPECT_EQ(all(m, "kesp_layer_get_name"), std::vector<std::string>{"kesp_layer_get_name 3 'Background'"});
  EXPECT_EQ(all(m, "kesp_drawable_type"), std::vector<std::string>{"kesp_drawable_type 3 3"});
  // Saved as 40 and read back as 48: a letter covers a range of grays and loads as one fixed
  // level, so only the letter survives a round trip, not the exact gray.
  EXPECT_EQ(all(m, "kesp_drawable_get_pixel"), std::vector<std::string>{"kesp_drawable_get_pixel 3 2 48ff"});
}

// An icon holds gray levels: a colour layer is written as its gray, an
// indexed one (whose bytes are colour indices) is refused and nothing is
// written.
TEST(FilePlugInsEndToEnd, ColourIconsAreGrayAndIndexedOnesAreRefused) {
  batch::Editor editor({KESP_QLT_PATH, KESP_SMALLPIX_PATH});
  const std::string out = editor.file("calls"), colour = editor.file("colour.ico"),
                    indexed = editor.file("indexed.ico");
  // The indexed save comes last, and its refusal does not end the script: both result lines are
  // written and the editor still exits with 0.
  const std::string script = batch::pdb_calls(
      out, {"img=kesp_image_new 2 1 0", "l=kesp_layer_new $img 2 1 1 'Colour' 100.0 0",
            "kesp_image_add_layer $img $l 0", "kesp_drawable_set_pixel $l 0 0 4 ff0000ff",
            "kesp_drawable_set_pixel $l 1 0 4 00ff0000",
            "kesp_file_save 1 $img $l " + q(colour) + " " + q(colour), "ind=kesp_image_new 2 1 2",
            "k=kesp_layer_new $ind 2 1 4 'Indexed' 100.0 0", "kesp_image_add_layer $ind $k 0",
            "kesp_file_save 1 $ind $k " + q(indexed) + " " + q(indexed)});
  std::string log;
  const int status = editor.run({script}, &log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  const std::string text = read_file(colour);
  // Opaque red gives c, the letter that gray 40 gets in the test above. The green pixel has alpha
  // 00, so it is a dot whatever its colour.
  EXPECT_NE(text.find("  \"c.\"\n};\n"), std::string::npos) << text;
  const auto m = lines_of(read_file(out));
  // In the order of the calls: the colour icon succeeds with 3, the indexed one fails with 0.
  EXPECT_EQ(all(m, "kesp_file_save"),
            (std::vector<std::string>{"kesp_file_save 3", "kesp_file_save 0"}));
  EXPECT_FALSE(g_file_test(indexed.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_NE(log.find("an indexed drawable cannot be saved as an icon"), std::string::npos) << log;
}

}  // namespace
