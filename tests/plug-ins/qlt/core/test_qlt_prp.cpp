// The property file without the editor: exact lines, the reader's
// messages, names of any length, numbers under a decimal-comma locale, and
// a writer-reader round trip over random properties.
#include <gtest/gtest.h>
#include <locale.h>

#include <random>

#include "plug-ins/qlt/core/qlt_prp.h"
#include "tests/support/kesp_test.h"

namespace {

// Parses without debug output and collects the messages in *errors. The result is the reader's
// verdict: a bad property adds a message and still gives true, while a missing identifier, for
// one, gives false.
bool read(const std::string& text, PrpImage* image, std::string* errors) {
  PrpSink sink;
  sink.errors = errors;
  return p_read_prop_text(text, "PRP", image, sink);
}

// Properties left at their defaults do not appear: the background has no op: or md: token, and the
// first image line no res: or typ:.
TEST(QltPrp, LinesAreExact) {
  PrpLayer background = p_new_layer_prop();
  background.active_layer = 1;
  background.tattoo = 2;
  background.name = "Background";
  EXPECT_EQ(p_put_layer_line("l0", background), "l0 acl tto:2 n:\"Background\"\n");

  PrpImage image = p_new_image_prop();
  image.width = 640;
  image.height = 480;
  EXPECT_EQ(p_put_image_line(image), "KESP_QL_IMAGE ver:\"1.1\" w/h:640,480\n");
  image.x_resolution = image.y_resolution = 300;
  image.image_type = 1;
  image.guides = {{10, 2}, {0, 1}};
  // The first resolution keeps three decimals and the second drops spare zeros down to one: 300
  // becomes 300.000 and then 300.0. Guides are written as position,orientation in the order of the
  // vector.
  EXPECT_EQ(p_put_image_line(image),
            "KESP_QL_IMAGE ver:\"1.1\" w/h:640,480 res:300.000,300.0 g:10,2 g:0,1 typ:1\n");

  PrpLayer l = p_new_layer_prop();
  l.opacity = 50;
  l.visible = 0;
  l.mode = 3;
  l.linked = l.preserve_trans = l.apply_mask = l.edit_mask = l.show_mask = 1;
  l.floating_selection = 1;
  l.offx = -5;
  l.offy = 7;
  // The writer turns double quotes into ' and the newline into a blank, so the name can neither
  // end early nor split the line. The reader cannot undo this.
  l.name = "say \"hi\"\nthere";
  EXPECT_EQ(p_put_layer_line("L3", l),
            "L3 fsl op:50.0 md:3 iv ln pt aml eml sml o:-5,7 n:\"say 'hi' there\"\n");

  PrpChannel c = p_new_channel_prop();
  c.selection = 1;
  c.opacity = 0.5;
  // One colour part other than 0 brings out all three, and an empty name is still written as n:"".
  c.color_r = 255;
  c.show_masked = 1;
  EXPECT_EQ(p_put_channel_line("c1", c), "c1 sel op:0.50 smc c:255,0,0 n:\"\"\n");
}

TEST(QltPrp, NumbersIgnoreADecimalCommaLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  const char* set = nullptr;
  for (const char* l : locales)
    if ((set = setlocale(LC_NUMERIC, l))) break;
  if (!set) GTEST_SKIP() << "no decimal-comma locale installed";
  PrpImage image = p_new_image_prop();
  image.width = image.height = 1;
  // 300.5 is exact in binary, so the values read back can be compared for equality below.
  image.x_resolution = image.y_resolution = 300.5;
  const std::string line = p_put_image_line(image);
  PrpImage back = p_new_image_prop();
  std::string errors;
  // Both the writing and the reading happen under the comma locale. The result is kept until the
  // locale is back at C, since a failing ASSERT leaves the test and would pass the locale on to
  // later tests.
  const bool ok = read(line, &back, &errors);
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(line, "KESP_QL_IMAGE ver:\"1.1\" w/h:1,1 res:300.500,300.50\n");
  ASSERT_TRUE(ok) << errors;
  EXPECT_EQ(back.x_resolution, 300.5);
  EXPECT_EQ(back.y_resolution, 300.5);
}

TEST(QltPrp, ReaderMessagesAndLineKinds) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    // All messages in order. After an error the reader goes on from where it stopped: in "op:x"
    // the value is missing, and then x is taken for a property of its own and skipped.
    std::string errors;
  } cases[] = {
      {"empty", "", false, "QLT: Error, PRP is empty\n"},
      {"no identifier", "GARBAGE w/h:1,1\n", false,
       "QLT: PRP file KESP_QL_IMAGE identstring missing, scanned bad line:\nGARBAGE w/h:1,1\n"},
      {"type 3", "KESP_QL_IMAGE typ:3\n", false, "QLT: PRP unsupported image_type 3\n"},
      {"comments, empty lines and another letter",
       "KESP_QL_IMAGE w/h:2,2\n  # note\n\nx9 acl\n", true,
       "QLT: Warning, undefined PRP line scanned:\nx9 acl\n"},
      {"a layer without its number", "KESP_QL_IMAGE\nl acl\n", false,
       "QLT: PRP file layer# missing, scanned bad line:\nl acl\n"},
      {"a channel without its number", "KESP_QL_IMAGE\nm\n", false,
       "QLT: PRP file channel# missing, scanned bad line:\nm\n"},
      {"bool with a colon", "KESP_QL_IMAGE\nl0 acl:1\n", true,
       "QLT: PRP syntax error (bool property acl terminated with :)\n"
       "QLT: ** Warning ** PRP file skipping property: \n"},
      {"float without colon", "KESP_QL_IMAGE\nl0 op\n", true,
       "QLT: PRP syntax error (float property op not terminated with :)\n"
       "QLT: ** Warning ** PRP file skipping property: op\n"},
      {"float without value", "KESP_QL_IMAGE\nl0 op:x\n", true,
       "QLT: PRP syntax error (float property op :float value missing)\n"
       "QLT: ** Warning ** PRP file skipping property: x\n"},
      {"second float", "KESP_QL_IMAGE res:1.0,\n", true,
       "QLT: PRP syntax error (float property res : 2.nd float value missing)\n"},
      {"float comma", "KESP_QL_IMAGE res:1.0\n", true,
       "QLT: PRP syntax error (float property res comma missing)\n"},
      {"int without colon", "KESP_QL_IMAGE\nl0 md\n", true,
       "QLT: PRP syntax error (int property md not terminated with :)\n"
       "QLT: ** Warning ** PRP file skipping property: md\n"},
      {"third int", "KESP_QL_IMAGE\nc0 c:1,2,\n", true,
       "QLT: PRP syntax error (int property c : 3.rd integer value missing)\n"},
      {"int comma", "KESP_QL_IMAGE w/h:4 \n", true,
       "QLT: PRP syntax error (int property w/h comma missing)\n"},
      {"string without colon", "KESP_QL_IMAGE ver\n", true,
       "QLT: PRP syntax error (string property ver not terminated with :)\n"},
      {"string without quote", "KESP_QL_IMAGE ver:1\n", true,
       "QLT: PRP syntax error (string property ver starting \" is missing)\n"
       "QLT: ** Warning ** PRP file skipping property: 1\n"},
      {"string not closed", "KESP_QL_IMAGE ver:\"1.1\n", true,
       "QLT: PRP syntax error (string property ver terminating \" is missing)\n"
       "QLT: ** Warning ** PRP file skipping property: ver\n"},
      {"unknown token", "KESP_QL_IMAGE zz:3\n", true,
       "QLT: ** Warning ** PRP file skipping property: zz\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrpImage image = p_new_image_prop();
    std::string errors;
    EXPECT_EQ(read(c.text, &image, &errors), c.ok);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(QltPrp, VisibilityAndMissingPieces) {
  PrpImage image = p_new_image_prop();
  std::string errors;
  ASSERT_TRUE(read("KESP_QL_IMAGE w/h:3,4 typ:1 g:5,2\nl0 iv\nL1 acl\nm1 op:25.0 c:1,258,3\n", &image, &errors));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.image_type, 1);
  ASSERT_EQ(image.layers.size(), 2u);
  EXPECT_EQ(image.layers[0].visible, 0);
  // Visibility has a token only for off: a layer line without iv is visible.
  EXPECT_EQ(image.layers[1].visible, 1);
  EXPECT_EQ(image.layers[1].has_alpha, 1);
  EXPECT_EQ(image.layers[0].name, "");  // none on the line
  // What a line leaves out keeps the table's default.
  EXPECT_EQ(image.x_resolution, 72.0);
  EXPECT_EQ(image.layers[0].opacity, 100.0);
  EXPECT_EQ(image.layers[1].mode, 0);
  ASSERT_EQ(image.masks.size(), 1u);
  EXPECT_EQ(image.masks[0].channel_pos, 1);
  // 258 is 256 + 2: a value too large for eight bits wraps, and the line is still accepted.
  EXPECT_EQ(image.masks[0].color_g, 2);  // the low byte
  // The only channel line is m1, which is kept in masks, so n_channels counts masks too.
  EXPECT_EQ(image.n_channels, 1);
  ASSERT_EQ(image.guides.size(), 1u);
  EXPECT_EQ(image.guides[0].orientation, 2);
  // Parsers called on a line of blanks alone stop at its end.
  PrpSink sink;
  sink.errors = &errors;
  // With no letter and number to start from, both parsers return false. They are handed the image
  // filled above, so these calls come after the checks on it.
  EXPECT_FALSE(p_scann_layer_prop("\t\t", &image, sink));
  EXPECT_FALSE(p_scann_channel_prop("", &image, sink));
}

TEST(QltPrp, LoadFileMessages) {
  TempDir dir;
  PrpSink sink;
  std::string errors;
  sink.errors = &errors;
  PrpImage image = p_new_image_prop();
  const std::string path = dir.file("PRP");
  // The file is written only after this call, so the first load meets a path with nothing there.
  EXPECT_FALSE(p_load_prop_file(path.c_str(), &image, sink));
  EXPECT_EQ(errors, "QLT: Error, No Properties " + path + " found\n");
  ASSERT_TRUE(write_file(path, "KESP_QL_IMAGE w/h:1,1\n"));
  std::string echoes;
  sink.debug = true;
  sink.echoes = &echoes;
  EXPECT_TRUE(p_load_prop_file(path.c_str(), &image, sink));
  // The line is echoed without its newline and between colons, then the token w/h:. The identifier
  // is not echoed as a token.
  EXPECT_EQ(echoes, "p_load_prop_file: " + path + "\n\nQLT:PRP_LINE:KESP_QL_IMAGE w/h:1,1:\n" +
                        "QLT:TOKEN:w/h:");
}

// Writes one image line, one layer line and one mask line per round and reads them back together.
// The fixed seed makes a failing round come back on the next run.
TEST(QltPrp, RandomPropertiesRoundTrip) {
  std::mt19937 rng(62);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto name = [&](int length) {
    std::string s;
    // Holds characters that mean something in a line, such as colon, comma, # and tab, but no
    // double quote or newline: the writer replaces those, so such a name would not come back
    // equal.
    const std::string chars = "abcXYZ 019!:,#\t'\\/<>*";
    for (int i = 0; i < length; i++) s += chars[size_t(pick(0, int(chars.size()) - 1))];
    return s;
  };
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    PrpImage image = p_new_image_prop();
    image.width = pick(1, 65536);
    image.height = pick(1, 65536);
    image.image_type = pick(0, 1);
    // Whole thousandths from 0.001 to 1200, which three decimals can hold, and never 0.
    image.x_resolution = pick(1, 1200000) / 1000.0;
    image.y_resolution = pick(1, 1200000) / 1000.0;
    for (int g = pick(0, 3); g > 0; g--) image.guides.push_back({pick(-10, 70000), pick(1, 2)});
    std::string text = p_put_image_line(image);
    PrpLayer l = p_new_layer_prop();
    l.active_layer = pick(0, 1);
    l.floating_selection = pick(0, 1);
    l.floating_attached = pick(0, 1);
    // A byte scaled to percent seldom fits three decimals: 128 gives 50.19607..., so the
    // comparison below has to allow for rounding.
    l.opacity = pick(0, 255) * 100.0 / 255.0;
    l.mode = pick(0, 15);
    l.visible = pick(0, 1);
    l.linked = pick(0, 1);
    l.preserve_trans = pick(0, 1);
    l.apply_mask = pick(0, 1);
    l.edit_mask = pick(0, 1);
    l.show_mask = pick(0, 1);
    l.offx = pick(-100000, 100000);
    l.offy = pick(-100000, 100000);
    l.tattoo = pick(0, 1 << 30);
    // Rounds 0, 50, 100 and so on get 5000 characters, which a short line buffer would cut; the
    // others get 0 to 40, so empty names can come up too.
    l.name = round % 50 == 0 ? name(5000) : name(pick(0, 40));
    text += p_put_layer_line("l" + std::to_string(round), l);
    PrpChannel c = p_new_channel_prop();
    c.active_channel = pick(0, 1);
    c.selection = pick(0, 1);
    c.opacity = pick(0, 255) * 100.0 / 255.0;
    c.visible = pick(0, 1);
    c.show_masked = pick(0, 1);
    c.color_r = uint8_t(pick(0, 255));
    c.color_g = uint8_t(pick(0, 255));
    c.color_b = uint8_t(pick(0, 255));
    c.tattoo = pick(0, 1000);
    c.name = name(pick(0, 20));
    // The letter m sends the line to masks, where it is looked for below.
    text += p_put_channel_line("m" + std::to_string(round), c);

    PrpImage back = p_new_image_prop();
    std::string errors;
    ASSERT_TRUE(read(text, &back, &errors)) << text;
    // The reader must know each token the writer makes: a skipped one would leave a message here.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.image_type, image.image_type);
    // Rounding to three decimals costs up to 0.0005. The second part grows with the value: at 1200
    // it adds 0.00012.
    EXPECT_NEAR(back.x_resolution, image.x_resolution, 0.0006 + image.x_resolution * 1e-7);
    EXPECT_NEAR(back.y_resolution, image.y_resolution, 0.0006 + image.y_resolution * 1e-7);
    // ASSERT, since the loop indexes both vectors and a shorter one would be read past its end.
    ASSERT_EQ(back.guides.size(), image.guides.size());
    for (size_t g = 0; g < image.guides.size(); g++) {
      EXPECT_EQ(back.guides[g].position, image.guides[g].position);
      EXPECT_EQ(back.guides[g].orientation, image.guides[g].orientation);
    }
    ASSERT_EQ(back.layers.size(), 1u);
    const PrpLayer& b = back.layers[0];
    EXPECT_EQ(b.layer_pos, round);
    EXPECT_EQ(b.active_layer, l.active_layer);
    EXPECT_EQ(b.floating_selection, l.floating_selection);
    EXPECT_EQ(b.floating_attached, l.floating_attached);
    EXPECT_NEAR(b.opacity, l.opacity, 0.0006);
    EXPECT_EQ(b.mode, l.mode);
    EXPECT_EQ(b.visible, l.visible);
    EXPECT_EQ(b.linked, l.linked);
    EXPECT_EQ(b.preserve_trans, l.preserve_trans);
    EXPECT_EQ(b.apply_mask, l.apply_mask);
    EXPECT_EQ(b.edit_mask, l.edit_mask);
    EXPECT_EQ(b.show_mask, l.show_mask);
    EXPECT_EQ(b.offx, l.offx);
    EXPECT_EQ(b.offy, l.offy);
    EXPECT_EQ(b.tattoo, l.tattoo);
    EXPECT_EQ(b.name, l.name);
    ASSERT_EQ(back.masks.size(), 1u);
    const PrpChannel& m = back.masks[0];
    EXPECT_EQ(m.active_channel, c.active_channel);
    EXPECT_EQ(m.selection, c.selection);
    EXPECT_NEAR(m.opacity, c.opacity, 0.0006);
    EXPECT_EQ(m.visible, c.visible);
    EXPECT_EQ(m.show_masked, c.show_masked);
    EXPECT_EQ(m.color_r, c.color_r);
    EXPECT_EQ(m.color_g, c.color_g);
    EXPECT_EQ(m.color_b, c.color_b);
    EXPECT_EQ(m.tattoo, c.tattoo);
    EXPECT_EQ(m.name, c.name);
  }
}

}  // namespace
