// The "Text procedures" on the X server's fonts, through
// procedural_db_execute: a new layer or a floating selection on the
// drawable, borders, sizes and the built names, the measured extents, and
// the refusals (an unknown font, a drawable of another image).
#include <gtk/gtk.h>

#include "model/layer.h"
#include "tests/pdb/procs/procs_test_util.h"

namespace {

using namespace procs_test;

// 7 × 13 cells at 13 pixels, ascent 11, descent 2 (xfonts-base).
const char* kFixed = "-misc-fixed-medium-r-normal--*-*-*-*-c-*-iso8859-1";

class TextProcsWindow : public Procs {
 protected:
  static void SetUpTestSuite() {
    Procs::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  }
  Reply text_fontname(gint32 img, gint32 drawable, const char* text, int border, double size,
                      const char* font, int antialias = 0) {
    return call("kesp_text_fontname", {IMG(img), DRW(drawable), F(3.7), F(4), S(text), I(border),
                                       I(antialias), F(size), I(0), S(font)});
  }
  static KespDrawable* D(gint32 id) { return kesp_drawable_get_by_ID(id); }
};

TEST_F(TextProcsWindow, WithoutADrawableTheTextIsANewLayer) {
  gint32 img = image(100, 60);
  Reply r = text_fontname(img, -1, "Ab", -1, 13, kFixed);
  ASSERT_TRUE(r.ok());
  KespDrawable* d = D(r.i(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 1);
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(r.i(0))}).i(0), 0);
  // Border −1 keeps the measured size: two cells wide plus 5, one line high.
  EXPECT_EQ(d->width, 2 * 7 + 5);
  EXPECT_EQ(d->height, 13);
  EXPECT_EQ(d->offset_x, 3);
  EXPECT_EQ(d->offset_y, 4);
}

TEST_F(TextProcsWindow, OnADrawableTheTextFloatsOverIt) {
  gint32 img = image(100, 60);
  gint32 lay = layer(img, 100, 60);
  Reply r = text_fontname(img, lay, "Ab", 2, 13, kFixed);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(call("kesp_layer_is_floating_sel", {LAY(r.i(0))}).i(0), 1);
  EXPECT_EQ(call("kesp_image_floating_sel_attached_to", {IMG(img)}).i(0), lay);
  EXPECT_EQ(call("kesp_image_floating_selection", {IMG(img)}).i(0), r.i(0));
}

// The drawable of another image would float over an image it does not
// belong to: refused, nothing made in either image.
TEST_F(TextProcsWindow, ADrawableOfAnotherImageIsRefused) {
  gint32 img = image(100, 60);
  gint32 other = image(100, 60);
  gint32 foreign = layer(other, 100, 60);
  Reply r = text_fontname(img, foreign, "Ab", 0, 13, kFixed);
  EXPECT_EQ(r.status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(r.cleared());
  EXPECT_EQ(call("kesp_image_get_layers", {IMG(img)}).i(0), 0);
  EXPECT_EQ(call("kesp_image_floating_selection", {IMG(other)}).i(0), -1);
}

TEST_F(TextProcsWindow, BordersFontsAndSizes) {
  gint32 img = image(100, 60);
  struct Case {
    const char* what;
    int border;
    double size;
    const char* font;
    int status;
  } cases[] = {
      {"border 0", 0, 13, kFixed, PDB_SUCCESS},
      {"border -1", -1, 13, kFixed, PDB_SUCCESS},
      {"border -2", -2, 13, kFixed, PDB_EXECUTION_ERROR},
      {"13.9 pixels are 13", 0, 13.9, kFixed, PDB_SUCCESS},
      {"an unknown font", 0, 13, "-nobody-nofont-medium-r-normal--*-*-*-*-*-*-*-*",
       PDB_EXECUTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_fontname(img, -1, "x", c.border, c.size, c.font).status(), c.status);
  }
}

TEST_F(TextProcsWindow, ExtentsFromANameOrItsProperties) {
  Reply named = call("kesp_text_get_extents_fontname", {S("Abc"), F(13), I(0), S(kFixed)});
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.i(0), 3 * 7 + 5);  // the text tool's measure
  EXPECT_EQ(named.i(1), 13);
  EXPECT_EQ(named.i(2), 11);
  EXPECT_EQ(named.i(3), 2);
  Reply built = call("kesp_text_get_extents",
                     {S("Abc"), F(13), I(0), S("misc"), S("fixed"), S("medium"), S("r"),
                      S("normal"), S("c"), S("iso8859"), S("1")});
  ASSERT_TRUE(built.ok());
  for (int v = 0; v < 4; v++) EXPECT_EQ(built.i(v), named.i(v)) << v;

  gint32 img = image(100, 60);
  Reply text = call("kesp_text", {IMG(img), DRW(-1), F(0), F(0), S("Abc"), I(-1), I(0), F(13),
                                  I(0), S("misc"), S("fixed"), S("medium"), S("r"), S("normal"),
                                  S("c"), S("iso8859"), S("1")});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(kesp_drawable_get_by_ID(text.i(0))->width, 3 * 7 + 5);
  EXPECT_EQ(call("kesp_text_get_extents_fontname",
                 {S("Abc"), F(13), I(0), S("-nobody-nofont-*-*-*--*-*-*-*-*-*-*-*")}).status(),
            PDB_EXECUTION_ERROR);
}

}  // namespace
