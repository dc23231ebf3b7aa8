// Drawables, images, the image set and channels, without a display.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <functional>
#include <string.h>
#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "model/drawable_names.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/kesp_list.h"
#include "model/layer.h"
#include "model/parasite_list.h"
#include "tests/support/model_recorder.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "tests/support/kesp_test.h"
#include "tests/support/fake_display.h"
#include "tests/support/pixel_access.h"
#include "tests/support/undo_levels.h"
#include "pixel/tile_manager.h"
#include "model/image_size.h"
#include "model/guides.h"
#include "model/image_projection.h"
#include "model/channel_ops.h"
#include "model/floating_sel.h"
#include "model/undo_types.h"
#include "model/undo.h"

namespace {

using Strings = std::vector<std::string>;
using Bytes = pixel_access::Bytes;

// Pixel access through the drawable's tile manager.
Bytes get(KespDrawable* d, int x, int y) { return pixel_access::read_pixel(d->tiles, x, y); }

// Every byte of the area set to v.
void fill_rect(KespDrawable* d, int x, int y, int w, int h, guchar v) {
  // The bytes go straight into the tiles, so no undo record is pushed, no redraw is queued and
  // preview_valid keeps its value. Tests that need a fresh preview after this call must invalidate
  // it themselves.
  pixel_access::fill_rect(d->tiles, x, y, w, h, Bytes(size_t(d->bytes), v));
  // Written behind the mask caches' back.
  if (KESP_IS_CHANNEL(d)) channel_invalidate_bounds(KESP_CHANNEL(d));
}

// Put a layer or channel into an image's stack directly (the stack
// operations come later); the image takes the reference.
KespLayer* add_layer(KespImage* image, KespLayer* layer) {
  // The stack is written directly, so drawable_names_added has to be called by hand once the layer
  // is in the list. The returned pointer is the one passed in, which lets a test create and add in
  // one expression; it carries no extra reference for the caller.
  image->layers = g_slist_append(image->layers, layer_ref(layer));
  drawable_names_added(image, KESP_DRAWABLE(layer));
  return layer;
}
// Works as add_layer does, on the channel list. Appending keeps the list in the order in which a
// test adds its channels.
KespChannel* add_channel(KespImage* image, KespChannel* channel) {
  image->channels = g_slist_append(image->channels, channel_ref(channel));
  drawable_names_added(image, KESP_DRAWABLE(channel));
  return channel;
}

// Image IDs as the procedure database gives them.
int next_id = 0;
// Runs as a handler of the image set's "add" signal. The number is allocated with g_new and handed
// to the object along with g_free, so it is released with the image. Numbers run on from test to
// test, so a test can rely on the difference between two IDs but not on their values.
void give_id(GtkObject*, gpointer image, gpointer) {
  gint32* id = g_new(gint32, 1);
  *id = next_id++;
  gtk_object_set_data_full(GTK_OBJECT(image), "pdb_id", id, g_free);
}

// The fixture holds one reference on every image made through image() and gives it back in
// TearDown or in close(). It also demands an exact number of logged warnings and criticals, so a
// test that provokes one must announce it in the expected counters.
class Model : public KespTest {
 protected:
  // The handler is connected once for the whole suite and before any image exists. GTK runs
  // handlers in the order they were connected, so a handler that a test adds later finds "pdb_id"
  // already set.
  static void SetUpTestSuite() {
    image_set_init();
    gtk_signal_connect(GTK_OBJECT(image_set), "add", GTK_SIGNAL_FUNC(give_id), nullptr);
  }
  // The global parasite list outlives a test, so it is set up just when it does not exist yet.
  // KESP_DIRECTORY must be set and the remembered directories dropped before kesp_init_parasites,
  // so that it looks in the test's own directory. Standard output is captured around the call to
  // keep it out of the test log.
  void SetUp() override {
    KespTest::SetUp();
    kesp_model_recorder_install();
    if (!kesp_global_parasites()) {
      g_setenv("KESP_DIRECTORY", dir_.path().c_str(), TRUE);
      kesp_dirs_forget();
      testing::internal::CaptureStdout();
      kesp_init_parasites();
      testing::internal::GetCapturedStdout();
    }
  }
  // Order matters here. Deleting the images can log messages and call display services, so it
  // comes before the log is counted and while the recorder is still installed.
  void TearDown() override {
    for (KespImage* image : images_) qimage_delete(image);
    // The comparison is for equality, so a warning that fails to appear breaks the test just as an
    // extra one does.
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), expected_warnings_);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), expected_criticals_);
    kesp_model_recorder_uninstall();
    KespTest::TearDown();
  }
  // Adding to ref_count by hand gives the image a holder, which the one qimage_delete in TearDown
  // or close() releases. The pointer stays valid for the test body unless the test closes it.
  KespImage* image(int w = 100, int h = 80, int type = RGB) {
    KespImage* im = qimage_new(w, h, type);
    im->ref_count++;  // one holder, like a display
    images_.push_back(im);
    return im;
  }
  // The image leaves images_ before it is released, otherwise TearDown would release it again. It
  // must have come from image() and not been closed yet, because erasing the end iterator is
  // undefined.
  void close(KespImage* im) {
    images_.erase(std::find(images_.begin(), images_.end(), im));
    qimage_delete(im);
  }
  std::vector<KespImage*> images_;
  // Set by a test at the point where it provokes a warning; googletest builds a new fixture for
  // each test, so the count starts from zero again.
  int expected_warnings_ = 0;
  int expected_criticals_ = 0;
};

TEST_F(Model, TypesRegisterOnceWithTheirParents) {
  struct Row {
    GtkType type;
    const char* name;
    GtkType parent;
  };
  // Building the rows calls the type functions, which is what registers the types before their
  // names and parents are looked up.
  for (const Row& r : {Row{kesp_drawable_get_type(), "KespDrawable", kesp_object_get_type()},
                       Row{kesp_channel_get_type(), "KespChannel", kesp_drawable_get_type()},
                       Row{kesp_layer_get_type(), "KespLayer", kesp_drawable_get_type()},
                       Row{kesp_layer_mask_get_type(), "KespLayerMask", kesp_channel_get_type()},
                       Row{kesp_image_get_type(), "KespImage", kesp_object_get_type()},
                       Row{parasite_list_get_type(), "ParasiteList", kesp_object_get_type()}}) {
    EXPECT_STREQ(gtk_type_name(r.type), r.name);
    EXPECT_EQ(gtk_type_parent(r.type), r.parent) << r.name;
  }
  // A second call has to return the type already registered rather than register another.
  EXPECT_EQ(kesp_image_get_type(), kesp_image_get_type());
}

TEST_F(Model, DrawableIDsAreNeverReused) {
  KespChannel* a = channel_new(nullptr, 4, 4, "a", 255, nullptr);
  KespChannel* b = channel_new(nullptr, 4, 4, "b", 255, nullptr);
  int ia = drawable_ID(KESP_DRAWABLE(a)), ib = drawable_ID(KESP_DRAWABLE(b));
  // IDs are handed out consecutively, so the next drawable made gets the next number with nothing
  // in between.
  EXPECT_EQ(ib, ia + 1);
  EXPECT_EQ(kesp_drawable_get_by_ID(ia), KESP_DRAWABLE(a));
  channel_delete(a);
  EXPECT_EQ(kesp_drawable_get_by_ID(ia), nullptr);
  // The ID of the deleted channel is free at this point, yet the new channel gets ib + 1. An old
  // ID held by a caller therefore finds nothing instead of a different drawable.
  KespChannel* c = channel_new(nullptr, 4, 4, "c", 255, nullptr);
  EXPECT_EQ(drawable_ID(KESP_DRAWABLE(c)), ib + 1);
  channel_delete(b);
  channel_delete(c);
  // Zero is the answer for a null drawable, and the call logs one warning, which the expected
  // counter below accounts for.
  EXPECT_EQ(drawable_ID(nullptr), 0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "drawable_ID called on a NULL pointer"));
  expected_warnings_ = 1;
}

TEST_F(Model, DrawableTypesTable) {
  struct Row {
    int type, bytes, alpha, with_alpha;
    bool color, gray, indexed;
  };
  // The types come in pairs, with the odd number being the even one plus an alpha byte: type 0 has
  // 3 bytes and type 1 has 4. The with_alpha column maps both members of a pair to the odd one, so
  // type 3 stays 3 and type 2 becomes 3.
  const Row rows[] = {{0, 3, 0, 1, true, false, false}, {1, 4, 1, 1, true, false, false},
                      {2, 1, 0, 3, false, true, false}, {3, 2, 1, 3, false, true, false},
                      {4, 1, 0, 5, false, false, true}, {5, 2, 1, 5, false, false, true}};
  // The image is RGB, yet layers of all six types can be made for it, since layer_new does not
  // insist that the type matches the base type.
  KespImage* im = image();
  for (const Row& r : rows) {
    KespLayer* l = layer_new(im, 3, 2, r.type, "t", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(l);
    EXPECT_EQ(kesp_drawable_bytes(d), r.bytes);
    EXPECT_EQ(kesp_drawable_has_alpha(d), r.alpha);
    EXPECT_EQ(kesp_drawable_type_with_alpha(d), r.with_alpha);
    EXPECT_EQ(kesp_drawable_color(d), r.color);
    EXPECT_EQ(kesp_drawable_gray(d), r.gray);
    EXPECT_EQ(kesp_drawable_indexed(d), r.indexed);
    EXPECT_EQ(tile_manager_bpp(kesp_drawable_data(d)), r.bytes);
    layer_delete(l);
  }
  // The type and size getters answer -1 for a null drawable without logging a warning, so
  // expected_warnings_ stays at zero in this test.
  EXPECT_EQ(kesp_drawable_type(nullptr), -1);
  EXPECT_EQ(kesp_drawable_width(nullptr), -1);
  // A zero width makes layer_new return null, so there is nothing to delete here.
  EXPECT_EQ(layer_new(im, 0, 5, 0, "none", 255, 0), nullptr);
  // An unknown type is refused and leaves the drawable unconfigured.
  KespLayer* bad = KESP_LAYER(gtk_type_new(kesp_layer_get_type()));
  // The layer came from gtk_type_new and has no type or pixels yet, so the -1 checked below shows
  // that the refusal left it as it was. The complaint is logged at message level, which TearDown
  // does not count.
  kesp_drawable_configure(KESP_DRAWABLE(bad), im, 2, 2, 9, "x");
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Layer type 9 not supported."));
  EXPECT_EQ(KESP_DRAWABLE(bad)->type, -1);
  layer_delete(bad);
}

TEST_F(Model, NamesAreUniqueAmongLayersAndAmongChannels) {
  KespImage* im = image();
  struct Case {
    const char* asked;
    const char* got;
  };
  // A number after '#' is counted up when it has no leading zero, so a second "Photo#7" becomes
  // "Photo#8". "A#x" and "B#07" do not end in such a number and get a fresh "#2" appended. The
  // third "Layer" skips "Layer#2" because the second layer already holds it.
  const Case cases[] = {{"Layer", "Layer"},   {"Layer", "Layer#2"},  {"Layer", "Layer#3"},
                        {"Photo#7", "Photo#7"}, {"Photo#7", "Photo#8"}, {"A#x", "A#x"},
                        {"A#x", "A#x#2"},     {"B#07", "B#07"},      {"B#07", "B#07#2"}};
  std::vector<KespLayer*> layers;
  for (const Case& c : cases) {
    KespLayer* l = add_layer(im, layer_new(im, 2, 2, RGB_GIMAGE, c.asked, 255, 0));
    EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(l)), c.got) << c.asked;
    layers.push_back(l);
  }
  // Renaming the third to a taken name moves it on; its own name is no clash.
  kesp_drawable_set_name(KESP_DRAWABLE(layers[2]), "Layer#2");
  // "Layer#2" belongs to the second layer, so the count moves on to 3. That is the name this layer
  // already has, and since a drawable does not clash with itself the search stops there.
  EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(layers[2])), "Layer#3");
  kesp_drawable_set_name(KESP_DRAWABLE(layers[2]), kesp_drawable_get_name(KESP_DRAWABLE(layers[2])));
  EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(layers[2])), "Layer#3");
  // A channel may share a layer's name.
  KespChannel* ch = add_channel(im, channel_new(im, 100, 80, "Layer", 128, nullptr));
  // Layers and channels are checked separately: the first channel keeps "Layer" although a layer
  // has that name, while the second one clashes with the first and gets "#2".
  EXPECT_STREQ(channel_get_name(ch), "Layer");
  KespChannel* ch2 = add_channel(im, channel_new(im, 100, 80, "Layer", 128, nullptr));
  EXPECT_STREQ(channel_get_name(ch2), "Layer#2");
  // This layer never enters the stack, so the image does not own it and the test has to delete it.
  // A null name is replaced by "unnamed".
  KespLayer* unnamed = layer_new(im, 2, 2, RGB_GIMAGE, nullptr, 255, 0);
  EXPECT_STREQ(kesp_drawable_get_name(KESP_DRAWABLE(unnamed)), "unnamed");
  layer_delete(unnamed);
}

TEST_F(Model, TattoosComeFromTheImageAndWrapWithAWarning) {
  KespImage* im = image();
  // The selection mask took tattoo 1 at creation.
  KespLayer* a = layer_new(im, 2, 2, RGB_GIMAGE, "a", 255, 0);
  // Every new drawable of the image draws the next number, so with 1 gone to the selection mask
  // the two layers get 2 and 3.
  KespLayer* b = layer_new(im, 2, 2, RGB_GIMAGE, "b", 255, 0);
  EXPECT_EQ(kesp_drawable_get_tattoo(KESP_DRAWABLE(im->selection_mask)), 1);
  EXPECT_EQ(kesp_drawable_get_tattoo(KESP_DRAWABLE(a)), 2);
  EXPECT_EQ(kesp_drawable_get_tattoo(KESP_DRAWABLE(b)), 3);
  kesp_drawable_set_qimage(KESP_DRAWABLE(a), im);  // same image keeps its tattoo
  EXPECT_EQ(kesp_drawable_get_tattoo(KESP_DRAWABLE(a)), 2);
  // Taking the image away also takes the tattoo, as a tattoo has a meaning only within one image;
  // 0 stands for none.
  kesp_drawable_set_qimage(KESP_DRAWABLE(a), nullptr);
  EXPECT_EQ(kesp_drawable_get_tattoo(KESP_DRAWABLE(a)), 0);
  // Starting one below the limit makes the next tattoo INT_MAX. The one after that cannot be
  // counted up, so the call warns and returns 0, and numbering goes on from 1.
  im->tattoo_state = INT_MAX - 1;
  EXPECT_EQ(kesp_image_get_new_tattoo(im), INT_MAX);
  EXPECT_EQ(kesp_image_get_new_tattoo(im), 0);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "Tattoo state has become corrupt"));
  EXPECT_EQ(kesp_image_get_new_tattoo(im), 1);
  expected_warnings_ = 1;
  layer_delete(a);
  layer_delete(b);
}

TEST_F(Model, FillsConvertTheColourToEachTypeAndQueueARedraw) {
  // The components are all different, so a swapped or repeated channel shows up in the pixel
  // comparison.
  const guchar fg[3] = {10, 20, 30}, bg[3] = {200, 100, 50};
  kesp_service_set_palette(fg, bg);
  KespImage* im = image(100, 80, INDEXED);
  // Entry 1 equals the background colour exactly. The foreground (10, 20, 30) has no entry of its
  // own and lies closest to black, so it maps to index 0.
  const guchar cmap[6] = {0, 0, 0, 200, 100, 50};
  memcpy(im->cmap, cmap, 6);
  im->num_cols = 2;
  struct Case {
    int type, fill;
    Bytes pixel;
    Bytes color_at;  // r, g, b, alpha, index
  };
  // Grey fills take 10 from the foreground (10, 20, 30), where a luminance mix would give about
  // 18. The transparent fill clears the colour bytes along with the alpha, and types without alpha
  // report an alpha of 255.
  const Case cases[] = {
      {RGB_GIMAGE, FOREGROUND_FILL, {10, 20, 30}, {10, 20, 30, 255, 0}},
      {RGBA_GIMAGE, BACKGROUND_FILL, {200, 100, 50, 255}, {200, 100, 50, 255, 0}},
      {RGBA_GIMAGE, TRANSPARENT_FILL, {0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {GRAY_GIMAGE, WHITE_FILL, {255}, {255, 255, 255, 255, 0}},
      {GRAYA_GIMAGE, FOREGROUND_FILL, {10, 255}, {10, 10, 10, 255, 0}},
      {INDEXEDA_GIMAGE, BACKGROUND_FILL, {1, 255}, {200, 100, 50, 255, 1}},
      {INDEXED_GIMAGE, FOREGROUND_FILL, {0}, {0, 0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    KespLayer* l = layer_new(im, 70, 65, c.type, "f", 255, 0);
    KespDrawable* d = KESP_DRAWABLE(l);
    // Offsets that differ from zero and from each other show that the queued redraw is in image
    // coordinates: the whole 70 by 65 layer is reported at (5, -3).
    d->offset_x = 5;
    d->offset_y = -3;
    // Creating the layer may reach the services too, so the record is cleared right before the one
    // call to be counted.
    kesp_service_calls_clear();
    drawable_fill(d, c.fill);
    // The first and last pixels are among the points read, so a fill that stops short at the right
    // or bottom edge is noticed.
    for (auto [x, y] : {std::pair{0, 0}, {69, 64}, {64, 3}}) EXPECT_EQ(get(d, x, y), c.pixel);
    guchar* col = kesp_drawable_get_color_at(d, 69, 64);
    ASSERT_NE(col, nullptr);
    // The result is a newly allocated block of five bytes that the caller frees with g_free. For
    // indexed types the colour is looked up in the image's map, so pixel value 1 reads back as
    // (200, 100, 50) with 1 in the last byte; for other types the last byte is 0.
    EXPECT_EQ(Bytes(col, col + 5), c.color_at) << c.type;
    g_free(col);
    ASSERT_EQ(kesp_service_count("qdisplays_update_area"), 1);
    const ServiceCall& u = kesp_service_calls().back();
    EXPECT_EQ(u.image, im);
    EXPECT_EQ((std::vector<int>{u.a, u.b, u.c, u.d}), (std::vector<int>{5, -3, 70, 65}));
    // Valid columns are 0 to 69, so 70 is the first one outside. Points outside the drawable give
    // null and log nothing.
    EXPECT_EQ(kesp_drawable_get_color_at(d, 70, 0), nullptr);
    EXPECT_EQ(kesp_drawable_get_color_at(d, 0, -1), nullptr);
    layer_delete(l);
  }
  KespLayer* l = layer_new(im, 4, 4, RGB_GIMAGE, "n", 255, 0);
  // White is put in first so that the NO_FILL below can be seen to leave the pixels alone and to
  // queue no redraw.
  drawable_fill(KESP_DRAWABLE(l), WHITE_FILL);
  kesp_service_calls_clear();
  drawable_fill(KESP_DRAWABLE(l), NO_FILL);
  EXPECT_EQ(get(KESP_DRAWABLE(l), 1, 1), (Bytes{255, 255, 255}));
  EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 0);
  drawable_fill(KESP_DRAWABLE(l), 42);  // unknown: warned, filled as transparent
  // Transparent on a layer without an alpha byte comes out as black, because zeroing the three
  // colour bytes is all it can do.
  EXPECT_EQ(get(KESP_DRAWABLE(l), 1, 1), (Bytes{0, 0, 0}));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "drawable_fill called with unknown fill type"));
  expected_warnings_ = 1;
  layer_delete(l);
  // An indexed drawable without an image has no colour.
  KespLayer* orphan = layer_new(nullptr, 2, 2, INDEXED_GIMAGE, "o", 255, 0);
  EXPECT_EQ(kesp_drawable_get_color_at(KESP_DRAWABLE(orphan), 0, 0), nullptr);
  layer_delete(orphan);
}

TEST_F(Model, MaskBoundsInDrawableCoordinates) {
  KespImage* im = image(200, 100);
  KespLayer* l = layer_new(im, 50, 40, RGB_GIMAGE, "l", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(l);
  d->offset_x = 100;
  d->offset_y = 10;
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  // With nothing selected the call returns false but still fills in the bounds, giving the whole
  // drawable. Callers can use the four values without looking at the result first.
  EXPECT_FALSE(kesp_drawable_mask_bounds(d, &x1, &y1, &x2, &y2));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 0, 50, 40}));
  // The selection covers x 90 to 110 and y 20 to 25 in the image, with the ends excluded. Less the
  // layer's offset (100, 10) that is -10 to 10 and 10 to 15, and cutting it to the layer leaves x
  // 0 to 10.
  fill_rect(KESP_DRAWABLE(im->selection_mask), 90, 20, 20, 5, 255);
  EXPECT_TRUE(kesp_drawable_mask_bounds(d, &x1, &y1, &x2, &y2));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 10, 10, 15}));
  layer_delete(l);
}

TEST_F(Model, UpdateMovesByOffsetsAndInvalidatesPreviews) {
  KespImage* im = image();
  KespChannel* ch = channel_new(im, 100, 80, "c", 255, nullptr);
  // Both flags are raised by hand, since no preview has been made, so that the update can be seen
  // to lower them. The drawable's own preview and the image's composite previews both go stale
  // when pixels change.
  KESP_DRAWABLE(ch)->preview_valid = TRUE;
  im->comp_preview_valid[1] = TRUE;
  drawable_update(KESP_DRAWABLE(ch), 3, 4, 5, 6);
  ASSERT_EQ(kesp_service_count("qdisplays_update_area"), 1);
  const ServiceCall& u = kesp_service_calls().back();
  // The channel was given no offset, so the area arrives with the numbers it was passed.
  EXPECT_EQ((std::vector<int>{u.a, u.b, u.c, u.d}), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_FALSE(KESP_DRAWABLE(ch)->preview_valid);
  EXPECT_FALSE(im->comp_preview_valid[1]);
  channel_delete(ch);
}

TEST_F(Model, DrawableDirtyCounter) {
  KespChannel* ch = channel_new(nullptr, 2, 2, "c", 255, nullptr);
  KespDrawable* d = KESP_DRAWABLE(ch);
  // A negative count does not climb one step at a time: the next dirty call jumps to 2, and
  // counting goes on normally from there.
  d->dirty = -3;
  EXPECT_EQ(kesp_drawable_dirty(d), 2);
  EXPECT_EQ(kesp_drawable_dirty(d), 3);
  d->dirty = 0;
  // The drawable's counter stops at 0 when cleaned further, unlike the image's counter, which can
  // go below zero.
  EXPECT_EQ(kesp_drawable_clean(d), 0);
  EXPECT_EQ(kesp_drawable_dirty(nullptr), 0);
  channel_delete(ch);
}

TEST_F(Model, DrawableParasitesDirtyTheImageAndClimbToParents) {
  KespImage* im = image();
  KespLayer* l = layer_new(im, 4, 4, RGB_GIMAGE, "l", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(l);
  // A new image starts with a dirty count of 1, so it is cleared first and the counts below start
  // from zero.
  kesp_image_clean_all(im);
  KespParasite* p = parasite_new("p", PARASITE_PERSISTENT, 2, "ab");
  kesp_drawable_attach_parasite(d, p);
  EXPECT_EQ(im->dirty, 1);
  kesp_drawable_attach_parasite(d, p);  // identical: not dirtied again
  EXPECT_EQ(im->dirty, 1);
  // Handing in the stored parasite itself reads nothing freed.
  kesp_drawable_attach_parasite(d, kesp_drawable_find_parasite(d, "p"));
  EXPECT_EQ(parasite_data_size(kesp_drawable_find_parasite(d, "p")), 2u);
  parasite_free(p);

  // An undoable one is one group holding the drawable's parasite record.
  undo_free(im);
  KespParasite* u = parasite_new("u", PARASITE_UNDOABLE | PARASITE_PERSISTENT, 1, "u");
  // Attaching an undoable parasite opens a group around its record, whereas detaching one later
  // pushes a bare record. The two checks of undo_levels differ for that reason.
  kesp_drawable_attach_parasite(d, u);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_MISC, 1)});
  EXPECT_EQ(im->dirty, 2);  // the undo record counts it, not the attach
  // Undo and redo work on the same single group: undoing takes the parasite off the drawable and
  // redoing puts it back.
  ASSERT_TRUE(undo_pop(im));
  EXPECT_EQ(kesp_drawable_find_parasite(d, "u"), nullptr);
  ASSERT_TRUE(undo_redo(im));
  EXPECT_NE(kesp_drawable_find_parasite(d, "u"), nullptr);
  parasite_free(u);

  // 0x8000 also attaches to the image, 0x800000 to the global list.
  KespParasite up = {const_cast<char*>("up"), 0x8000 | 0x100 | 1, 1, (void*)"x"};
  // The flags start as 0x8101. The drawable keeps the low byte, 0x01, and the image gets the next
  // byte, 0x81, which agrees with a shift by eight bits on the way up. The caller's own struct is
  // changed in the process and ends with 0x81.
  kesp_drawable_attach_parasite(d, &up);
  EXPECT_EQ(up.flags, 0x81u);
  // Each list keeps the low byte of the flags it was handed.
  EXPECT_EQ(parasite_flags(parasite_list_find(im->parasites, "up")), 0x81u);
  EXPECT_EQ(parasite_flags(kesp_drawable_find_parasite(d, "up")), 1u);
  KespParasite global = {const_cast<char*>("global-one"), 0x800000 | 0x10000, 1, (void*)"g"};
  // The flags 0x810000 climb two levels, becoming 0x8100 for the image and 0x81 for the global
  // list. The drawable gets a low byte of zero but still lists the parasite, as the name check
  // below shows.
  kesp_drawable_attach_parasite(d, &global);
  EXPECT_EQ(global.flags, 0x81u);
  ASSERT_NE(kesp_parasite_find("global-one"), nullptr);
  // The global list is shared by all tests in the process, so the entry must be taken out again
  // here.
  kesp_parasite_detach("global-one");

  int count = 0;
  char** names = kesp_drawable_parasite_list(d, &count);
  Strings got(names, names + count);
  // Sorting leaves the order of the list out of the check, which is about which names are present.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Strings{"global-one", "p", "u", "up"}));
  // The caller owns both the array and the strings in it, so each name is freed before the array.
  for (int i = 0; i < count; i++) g_free(names[i]);
  g_free(names);

  kesp_image_clean_all(im);
  kesp_drawable_detach_parasite(d, "p");
  EXPECT_EQ(im->dirty, 1);
  // Detaching an undoable one is one record, which brings it back.
  undo_free(im);
  kesp_drawable_detach_parasite(d, "u");
  // Detaching a name that is not there pushes no undo record, so the level below comes from "u"
  // alone.
  kesp_drawable_detach_parasite(d, "none");
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_MISC)});
  EXPECT_EQ(kesp_drawable_find_parasite(d, "p"), nullptr);
  ASSERT_TRUE(undo_pop(im));
  EXPECT_NE(kesp_drawable_find_parasite(d, "u"), nullptr);
  layer_delete(l);
}

TEST_F(Model, MergeShadowReplacesOnlyInsideTheSelection) {
  KespImage* im = image(100, 80, GRAY);
  KespLayer* l = layer_new(im, 100, 80, GRAY_GIMAGE, "l", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(l);
  drawable_fill(d, WHITE_FILL);
  // The shadow is a scratch tile manager that belongs to the image and is shared by its drawables.
  // A second request of the same size returns the same one, so work prepared in it survives until
  // the merge.
  TileManager* shadow = kesp_drawable_shadow(d);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(kesp_drawable_shadow(d), shadow);  // same size: reused
  PixelRegion pr;
  pixel_region_init(&pr, shadow, 0, 0, 100, 80, true);
  const guchar seven = 7;
  color_region(&pr, &seven);
  // The selection covers x 10 to 79 and y 10 to 69. The pixels read below sit on both sides of its
  // edge: (79, 69) is the last one inside and (80, 69) the first one outside in that row.
  fill_rect(KESP_DRAWABLE(im->selection_mask), 10, 10, 70, 60, 255);
  // TRUE asks for an undo record. The earlier drawable_fill pushed none, so the single image
  // record checked below belongs to this merge.
  kesp_drawable_merge_shadow(d, TRUE);
  EXPECT_EQ(get(d, 10, 10), Bytes{7});
  EXPECT_EQ(get(d, 79, 69), Bytes{7});
  EXPECT_EQ(get(d, 9, 10), Bytes{255});
  EXPECT_EQ(get(d, 80, 69), Bytes{255});
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_IMAGE)});

  // A shadow remade for another drawable is not merged into this one.
  KespLayer* small = layer_new(im, 10, 10, GRAY_GIMAGE, "s", 255, 0);
  // Asking for a 10 by 10 shadow replaces the 100 by 80 one, so the pointer taken earlier must not
  // be used from here on.
  kesp_drawable_shadow(KESP_DRAWABLE(small));
  drawable_fill(d, WHITE_FILL);
  // The size mismatch is found before any pixel is copied: the call warns and the layer stays
  // white.
  kesp_drawable_merge_shadow(d, FALSE);
  EXPECT_EQ(get(d, 10, 10), Bytes{255});
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "does not fit"));
  expected_warnings_ = 1;
  layer_delete(small);
  layer_delete(l);
}

TEST_F(Model, ImagesOfTheThreeBaseTypes) {
  // These globals are read when an image is created, so they are set before the first image()
  // call. The two resolutions differ to catch a mix-up of the axes.
  default_xresolution = 150;
  default_yresolution = 300;
  default_units = 2;
  struct Case {
    int base, with_alpha;
    bool cmap;
  };
  for (const Case& c : {Case{RGB, 1, false}, Case{GRAY, 3, false}, Case{INDEXED, 5, true}}) {
    KespImage* im = image(30, 20, c.base);
    EXPECT_EQ(kesp_image_base_type(im), c.base);
    EXPECT_EQ(kesp_image_base_type_with_alpha(im), c.with_alpha);
    EXPECT_EQ(im->cmap != nullptr, c.cmap);
    // The map is allocated at its full size from the start and cleared, although num_cols says
    // that no entry is in use yet.
    if (c.cmap) EXPECT_EQ(std::count(im->cmap, im->cmap + COLORMAP_SIZE, 0), COLORMAP_SIZE);
    EXPECT_EQ(im->num_cols, 0);
    double x = 0, y = 0;
    kesp_image_get_resolution(im, &x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(kesp_image_get_unit(im), 2);
    // A new image already counts as modified once; tests that check the counter either start from
    // 1 or call kesp_image_clean_all first.
    EXPECT_EQ(im->dirty, 1);
    EXPECT_TRUE(im->undo_on);
    EXPECT_EQ(im->construct_flag, -1);
    EXPECT_TRUE(kesp_image_is_empty(im));
    EXPECT_EQ(kesp_image_active_drawable(im), nullptr);
    EXPECT_EQ(kesp_image_cmap(im), nullptr);  // even for indexed: no active drawable
    KespDrawable* mask = KESP_DRAWABLE(kesp_image_get_mask(im));
    EXPECT_EQ(mask->width, 30);
    EXPECT_EQ(mask->height, 20);
    EXPECT_STREQ(mask->name, "Selection Mask");
    // The selection mask is an ordinary channel of the image's size, made half opaque and filled
    // with zero, so nothing is selected at first.
    EXPECT_EQ(KESP_CHANNEL(mask)->opacity, 127);
    EXPECT_EQ(get(mask, 29, 19), Bytes{0});
    for (int i = 0; i < 4; i++) EXPECT_TRUE(im->visible[i] && im->active[i]);
  }
  KespImage* im = images_.back();
  // The setter stores what it is given, zero included, and makes no check of the range.
  kesp_image_set_resolution(im, 72.5, 0);
  double x, y;
  kesp_image_get_resolution(im, &x, &y);
  EXPECT_EQ(x, 72.5);
  EXPECT_EQ(y, 0);
  // Both output pointers are required. Leaving one out fails the assertion, which logs one
  // critical message that TearDown expects.
  kesp_image_get_resolution(im, &x, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `xresolution && yresolution' failed."));
  expected_criticals_ = 1;
  kesp_image_set_unit(im, 4);
  EXPECT_EQ(kesp_image_get_unit(im), 4);
  int proc;
  // Any distinct address will do here, as the test compares the pointer and never looks behind it.
  kesp_image_set_save_proc(im, reinterpret_cast<ProcedureRecord*>(&proc));
  EXPECT_EQ(kesp_image_get_save_proc(im), reinterpret_cast<ProcedureRecord*>(&proc));
}

// Shared by all signals connected to count_signal, so it is reset to zero before each new group of
// checks.
int emitted = 0;
void count_signal(GtkObject*, gpointer) { emitted++; }

TEST_F(Model, FileNameDirtyCountingAndUndoSwitch) {
  KespImage* im = image();
  gtk_signal_connect(GTK_OBJECT(im), "rename", GTK_SIGNAL_FUNC(count_signal), nullptr);
  emitted = 0;
  EXPECT_STREQ(kesp_image_filename(im), "Untitled");
  kesp_image_set_filename(im, "/tmp/a.tvd");
  EXPECT_STREQ(kesp_image_filename(im), "/tmp/a.tvd");
  kesp_image_set_filename(im, kesp_image_filename(im));  // its own name
  EXPECT_STREQ(kesp_image_filename(im), "/tmp/a.tvd");
  kesp_image_set_filename(im, "");
  EXPECT_STREQ(kesp_image_filename(im), "Untitled");
  EXPECT_FALSE(im->has_filename);
  // All three calls announce a rename, even the one that set the name the image already had. The
  // title bars and the import palette are told the same number of times.
  EXPECT_EQ(emitted, 3);
  EXPECT_EQ(kesp_service_count("qdisplays_update_title"), 3);
  EXPECT_EQ(kesp_service_count("palette_import_image_renamed"), 3);

  gtk_signal_connect(GTK_OBJECT(im), "dirty", GTK_SIGNAL_FUNC(count_signal), nullptr);
  emitted = 0;
  EXPECT_EQ(kesp_image_dirty(im), 2);
  EXPECT_EQ(emitted, 1);
  // Cleaning emits no "dirty" signal, so the count stays at 1. After clean_all the counter is 0,
  // and one more clean takes it to -1 instead of stopping there.
  kesp_image_clean_all(im);
  EXPECT_EQ(kesp_image_clean(im), -1);  // counts as modified
  EXPECT_EQ(emitted, 1);

  // Disabling keeps the history; enabling again frees it.
  int frees = 0;
  // The record adds to frees when it is destroyed, which makes the moment the history is thrown
  // away visible to the test.
  ASSERT_TRUE(push_counted_record(im, &frees));
  EXPECT_TRUE(kesp_image_disable_undo(im));
  EXPECT_FALSE(im->undo_on);
  EXPECT_EQ(frees, 0);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_MISC)});
  EXPECT_TRUE(kesp_image_enable_undo(im));
  EXPECT_TRUE(im->undo_on);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(undo_levels(im), UndoLevels{});
}

TEST_F(Model, DirtyReinitialisesATransientToolOnItsDisplay) {
  KespImage* im = image();
  KespImage* other = image();
  // The display has number 7 and shows the second image, so the tool belongs to that image and not
  // to the first.
  FakeDisplay disp = {7, other};
  FakeTool tool = {};
  tool.type = 3;
  tool.state = 1;
  tool.ID = 11;
  tool.gdisp = disp.display();
  kesp_service_set_active_tool(&tool);
  kesp_image_dirty(im);  // the tool works on another image: no display
  kesp_image_dirty(other);
  // With preserve set, making the image dirty leaves the tool alone, so this third call adds no
  // entry to the list.
  tool.preserve = TRUE;
  kesp_image_dirty(other);
  std::vector<int> got;
  for (const ServiceCall& c : kesp_service_calls())
    if (c.name == "tools_initialize") got.insert(got.end(), {c.a, c.b});
  // The first pair is tool type 3 with no display, the second is type 3 with display 7.
  EXPECT_EQ(got, (std::vector<int>{3, 0, 3, 7}));
}

TEST_F(Model, ComponentsActiveDrawableAndColormapNotice) {
  KespImage* im = image(100, 80, INDEXED);
  im->num_cols = 4;
  KespChannel* ch = add_channel(im, channel_new(im, 100, 80, "c", 128, nullptr));
  KespLayer* l = add_layer(im, layer_new(im, 10, 10, INDEXED_GIMAGE, "l", 255, 0));
  im->active_layer = l;
  EXPECT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(l));
  EXPECT_EQ(kesp_image_cmap(im), im->cmap);
  // Adding a mask also turns on edit_mask, so the mask becomes the drawable that edits go to
  // without another step.
  KespLayerMask* mask = layer_add_mask(l, layer_mask_new(im, 10, 10, "m", 255, nullptr));
  EXPECT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(mask));  // a new mask is edited
  l->edit_mask = FALSE;
  EXPECT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(l));
  l->edit_mask = TRUE;
  EXPECT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(mask));
  // An active channel comes before the active layer and its mask, which is why the answer changes
  // while the layer is still set.
  im->active_channel = ch;
  EXPECT_EQ(kesp_image_active_drawable(im), KESP_DRAWABLE(ch));

  struct Case {
    int component, slot;
  };
  // Components 0, 3 and 4 share slot 0, because an image of any one base type uses just one of
  // them; 1 and 2 have slots of their own. Visibility is switched on again so that the next case
  // starts from a visible slot.
  for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 0}, Case{1, 1}, Case{2, 2}}) {
    kesp_image_set_component_visible(im, c.component, FALSE);
    EXPECT_FALSE(im->visible[c.slot]);
    EXPECT_EQ(kesp_image_get_component_visible(im, c.component), FALSE);
    kesp_image_set_component_visible(im, c.component, TRUE);
  }
  EXPECT_EQ(kesp_image_get_component_active(im, 9), 0);
  // Switching the auxiliary component leaves the active channel in place, while switching a colour
  // component drops it.
  kesp_image_set_component_active(im, AUXILLARY_CHANNEL, FALSE);
  EXPECT_EQ(im->active_channel, ch);
  kesp_image_set_component_active(im, RED_CHANNEL, FALSE);
  EXPECT_EQ(im->active_channel, nullptr);
  // GRAY_CHANNEL shares its slot with RED_CHANNEL, so switching off red is seen here as well.
  EXPECT_FALSE(kesp_image_get_component_active(im, GRAY_CHANNEL));

  std::vector<int> seen;
  // The plus sign turns the lambda into a plain function pointer, which the signal macro needs for
  // its cast. The lambda can therefore capture nothing and gets the vector through the user data
  // argument.
  gtk_signal_connect(GTK_OBJECT(im), "colormap_changed",
                     GTK_SIGNAL_FUNC(+[](GtkObject*, gint i, gpointer d) {
                       static_cast<std::vector<int>*>(d)->push_back(i);
                     }),
                     &seen);
  // With four colours the valid indices are 0 to 3, and -1 passes the check too. Index 4 fails the
  // assertion before the signal is emitted or the displays are repainted, so two of the three
  // calls have an effect.
  kesp_image_colormap_changed(im, 3);
  kesp_image_colormap_changed(im, -1);
  kesp_image_colormap_changed(im, 4);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `col < image->num_cols' failed."));
  expected_criticals_ = 1;
  EXPECT_EQ(seen, (std::vector<int>{3, -1}));
  EXPECT_EQ(kesp_service_count("qdisplays_update_full"), 2);
}

TEST_F(Model, ResizeAndRepaintReachTheDisplays) {
  KespImage* im = image();
  KespChannel* ch = add_channel(im, channel_new(im, 100, 80, "c", 128, nullptr));
  KespLayer* l = add_layer(im, layer_new(im, 10, 10, RGB_GIMAGE, "l", 255, 0));
  // The flags are set by hand so that the resize can be seen to clear them for channels and layers
  // alike.
  KESP_DRAWABLE(ch)->preview_valid = KESP_DRAWABLE(l)->preview_valid = TRUE;
  // The resize's group, which the "resize" handler closes.
  int frees = 0;
  ASSERT_TRUE(undo_push_group_start(im, UNDO_GROUP_IMAGE_MOD));
  ASSERT_TRUE(push_counted_record(im, &frees));
  // Setting up the image and the undo group may call services, so the record is cleared and the
  // list below holds just what the resize caused.
  kesp_service_calls_clear();
  gtk_signal_emit_by_name(GTK_OBJECT(im), "resize");
  EXPECT_EQ(undo_group_depth(im), 0);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_group(UNDO_GROUP_IMAGE_MOD, 1)});
  Strings names;
  for (const ServiceCall& c : kesp_service_calls()) names.push_back(c.name);
  // The comparison includes the order: the label is resized, then the whole image is redrawn, and
  // last the window is shrunk to fit.
  EXPECT_EQ(names, (Strings{"qdisplays_resize_cursor_label", "qdisplays_update_full",
                            "qdisplays_shrink_wrap"}));
  EXPECT_FALSE(KESP_DRAWABLE(ch)->preview_valid);
  EXPECT_FALSE(KESP_DRAWABLE(l)->preview_valid);
  kesp_service_calls_clear();
  // The arguments travel as untyped varargs, so they must be four plain ints to match what the
  // signal was declared with.
  gtk_signal_emit_by_name(GTK_OBJECT(im), "repaint", 1, 2, 3, 4);
  ASSERT_EQ(kesp_service_count("qdisplays_update_area"), 1);
  const ServiceCall& u = kesp_service_calls().back();
  EXPECT_EQ((std::vector<int>{u.a, u.b, u.c, u.d}), (std::vector<int>{1, 2, 3, 4}));
  gtk_signal_emit_by_name(GTK_OBJECT(im), "restructure");
  EXPECT_EQ(kesp_service_count("qdisplays_update_title"), 1);
}

// The signal handler is a plain function with no access to the fixture, so it collects its events
// here.
Strings set_events;
// Reads "pdb_id" without checking it for null. That holds because give_id was connected earlier
// and has run by the time of "add", and the data is still attached when "remove" is emitted.
void on_set(GtkObject*, gpointer image, gpointer tag) {
  set_events.push_back(std::string(static_cast<const char*>(tag)) + " " +
                       std::to_string(*static_cast<gint32*>(
                           gtk_object_get_data(GTK_OBJECT(image), "pdb_id"))));
}

TEST_F(Model, TheImageSetListsImagesUntilTheyAreDestroyed) {
  set_events.clear();
  gulong h1 = gtk_signal_connect(GTK_OBJECT(image_set), "add", GTK_SIGNAL_FUNC(on_set),
                                 (gpointer) "add");
  gulong h2 = gtk_signal_connect(GTK_OBJECT(image_set), "remove", GTK_SIGNAL_FUNC(on_set),
                                 (gpointer) "remove");
  KespImage* a = image();
  KespImage* b = image();
  int ida = *static_cast<gint32*>(gtk_object_get_data(GTK_OBJECT(a), "pdb_id"));
  // Both images are made one after the other, so give_id numbers them consecutively.
  int idb = ida + 1;
  EXPECT_EQ(qimage_get_ID(ida), a);
  EXPECT_EQ(qimage_get_ID(idb), b);
  EXPECT_EQ(kesp_service_count("palette_import_image_new"), 2);
  Strings order;
  qimage_foreach([](gpointer im, gpointer d) {
    static_cast<Strings*>(d)->push_back(std::to_string(
        *static_cast<gint32*>(gtk_object_get_data(GTK_OBJECT(im), "pdb_id"))));
  }, &order);
  // Stops the test before the two index operations below if the list is shorter than expected.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], std::to_string(idb));  // newest first
  EXPECT_EQ(order[1], std::to_string(ida));

  kesp_set_set_active(image_set, b);
  // image() gave b one holder and this adds a second. The first qimage_delete then leaves the
  // image in the set, and close() releases the last holder and destroys it.
  b->ref_count++;  // a second holder
  qimage_delete(b);
  EXPECT_TRUE(kesp_set_have(image_set, b));
  int frees = 0;
  ASSERT_TRUE(push_counted_record(b, &frees));
  kesp_service_calls_clear();
  close(b);
  EXPECT_FALSE(kesp_set_have(image_set, b));
  // Removing the active image from the set also clears the active entry, so nobody is left with a
  // pointer to a freed image.
  EXPECT_EQ(kesp_set_get_active(image_set), nullptr);
  EXPECT_EQ(qimage_get_ID(idb), nullptr);
  EXPECT_EQ(frees, 1);  // the history went with the image
  EXPECT_EQ(kesp_service_count("palette_import_image_destroyed"), 1);
  EXPECT_EQ(kesp_service_count("dialog_show_toolbox"), 0);  // one image is left
  close(a);
  // The toolbox is brought up when the last image goes: closing b left one image and did nothing,
  // closing a left none.
  EXPECT_EQ(kesp_service_count("dialog_show_toolbox"), 1);
  EXPECT_EQ(set_events, (Strings{"add " + std::to_string(ida), "add " + std::to_string(idb),
                                 "remove " + std::to_string(idb), "remove " + std::to_string(ida)}));
  // The image set outlives this test, so the handlers must come off or they would go on recording
  // the images of later tests.
  gtk_signal_disconnect(GTK_OBJECT(image_set), h1);
  gtk_signal_disconnect(GTK_OBJECT(image_set), h2);
}

// Layers and channels name their copies by one rule: " copy" is added
// unless the name already ends in " copy" or in "#" and digits without a
// leading zero.
TEST_F(Model, LayerAndChannelCopyNames) {
  struct Case {
    const char* name;
    const char* copy;
  };
  // A number with a leading zero does not count, so "Alpha #02" gets the suffix, and "#" with no
  // digits behind it does not count either. The bare name "copy" is left alone although it has no
  // space in front, while "cop" is too short to match.
  const Case cases[] = {{"Background copy", "Background copy"}, {"Alpha #2", "Alpha #2"},
                        {"Alpha #02", "Alpha #02 copy"},      {"Alpha #0", "Alpha #0 copy"},
                        {"cop", "cop copy"},                  {"#12", "#12"},
                        {"x#", "x# copy"},                    {"copy", "copy"}};
  for (const Case& c : cases) {
    // The drawables have no image, so there are no neighbours to clash with and the name seen is
    // purely the result of the copy rule.
    KespChannel* ch = channel_new(nullptr, 2, 2, c.name, 10, nullptr);
    KespChannel* cp = channel_copy(ch);
    EXPECT_STREQ(channel_get_name(cp), c.copy) << "channel " << c.name;
    channel_delete(cp);
    channel_delete(ch);
    KespLayer* layer = layer_new(nullptr, 2, 2, RGBA_GIMAGE, c.name, 255, 0);
    KespLayer* copy = layer_copy(layer, FALSE);
    EXPECT_STREQ(layer_get_name(copy), c.copy) << "layer " << c.name;
    layer_delete(copy);
    layer_delete(layer);
  }
}

TEST_F(Model, ChannelCopyKeepsPixelsColourAndParasites) {
  KespImage* im = image();
  const guchar col[3] = {1, 2, 3};
  KespChannel* ch = add_channel(im, channel_new(im, 100, 80, "Red", 77, col));
  EXPECT_TRUE(ch->show_masked);
  // A new channel is known to be empty, so its bounds and boundary are valid without a scan, and
  // the bounds of an empty channel are its full size.
  EXPECT_TRUE(ch->empty && ch->bounds_known && ch->boundary_known);
  EXPECT_EQ((std::vector<int>{ch->x1, ch->y1, ch->x2, ch->y2}), (std::vector<int>{0, 0, 100, 80}));
  fill_rect(KESP_DRAWABLE(ch), 60, 60, 30, 10, 200);
  KESP_DRAWABLE(ch)->visible = FALSE;
  ch->show_masked = FALSE;
  KespParasite* p = parasite_new("n", 1, 1, "v");
  kesp_drawable_attach_parasite(KESP_DRAWABLE(ch), p);
  parasite_free(p);
  KespChannel* cp = add_channel(im, channel_copy(ch));
  KespDrawable* d = KESP_DRAWABLE(cp);
  EXPECT_STREQ(d->name, "Red copy");
  EXPECT_EQ(cp->opacity, 77);
  EXPECT_EQ(Bytes(cp->col, cp->col + 3), (Bytes{1, 2, 3}));
  EXPECT_FALSE(d->visible);
  EXPECT_FALSE(cp->show_masked);
  // The filled area spans columns 60 to 89 and rows 60 to 69; two opposite corners and the pixel
  // just left of it are read.
  EXPECT_EQ(get(d, 60, 60), Bytes{200});
  EXPECT_EQ(get(d, 89, 69), Bytes{200});
  EXPECT_EQ(get(d, 59, 60), Bytes{0});
  // The two lookups must give different pointers with equal contents, since a shared parasite
  // would be freed twice when both channels go.
  EXPECT_NE(kesp_drawable_find_parasite(d, "n"), kesp_drawable_find_parasite(KESP_DRAWABLE(ch), "n"));
  EXPECT_TRUE(parasite_compare(kesp_drawable_find_parasite(d, "n"),
                               kesp_drawable_find_parasite(KESP_DRAWABLE(ch), "n")));
  // The copy's pixels are its own.
  fill_rect(d, 60, 60, 1, 1, 9);
  EXPECT_EQ(get(KESP_DRAWABLE(ch), 60, 60), Bytes{200});
  // Channel names are made unique only once the image has a layer.
  KespChannel* cp2 = add_channel(im, channel_copy(ch));
  EXPECT_STREQ(channel_get_name(cp2), "Red copy");
  add_layer(im, layer_new(im, 4, 4, RGB_GIMAGE, "bg", 255, 0));
  KespChannel* cp3 = add_channel(im, channel_copy(ch));
  // Two channels are called "Red copy" by now, but "#2" is the first free number, so the third
  // copy gets it.
  EXPECT_STREQ(channel_get_name(cp3), "Red copy#2");
  EXPECT_EQ(channel_get_ID(drawable_ID(d)), cp);
  EXPECT_EQ(channel_get_tattoo(cp), kesp_drawable_get_tattoo(d));
  // The copy took over the hidden state of its source, so toggling turns it on and the new state
  // is returned.
  EXPECT_EQ(channel_toggle_visibility(cp), TRUE);
}

TEST_F(Model, ChannelLookupTellsChannelsFromLayers) {
  KespImage* im = image();
  KespLayer* l = add_layer(im, layer_new(im, 10, 10, RGB_GIMAGE, "l", 255, 0));
  KespLayerMask* m = layer_add_mask(l, layer_mask_new(im, 10, 10, "m", 255, nullptr));
  EXPECT_EQ(channel_get_ID(drawable_ID(KESP_DRAWABLE(l))), nullptr);
  // A layer mask is a kind of channel by its type, so the lookup accepts it, while the ID of a
  // layer gives null although it names a living drawable.
  EXPECT_EQ(channel_get_ID(drawable_ID(KESP_DRAWABLE(m))), KESP_CHANNEL(m));
  EXPECT_EQ(channel_get_ID(-5), nullptr);
  EXPECT_EQ(layer_add_mask(l, m), nullptr);  // already has one
}

TEST_F(Model, ChannelScaleAndResize) {
  KespImage* im = image(100, 100);
  KespChannel* ch = add_channel(im, channel_new(im, 100, 100, "c", 255, nullptr));
  KespDrawable* d = KESP_DRAWABLE(ch);
  // Each column holds its own number, so a pixel read after a resize tells which column it came
  // from.
  for (int x = 0; x < 100; x++) fill_rect(d, x, 0, 1, 100, static_cast<guchar>(x));
  // Zero sizes change nothing and record nothing.
  undo_free(im);
  kesp_service_calls_clear();
  // A zero in either dimension turns the call away, so one is tried in the width for scaling and
  // in the height for resizing.
  channel_scale(ch, 0, 50);
  channel_resize(ch, 50, 0, 0, 0);
  EXPECT_EQ(d->width, 100);
  EXPECT_TRUE(kesp_service_calls().empty());
  EXPECT_EQ(undo_levels(im), UndoLevels{});

  // Resizing to the same size at (-10, 0) shifts columns 10..99 to 0..89.
  channel_resize(ch, 100, 100, -10, 0);
  // New column x shows old column x + 10. Old column 99 ends up at 89, and columns 90 to 99 have
  // no source and are cleared.
  EXPECT_EQ(get(d, 0, 5), Bytes{10});
  EXPECT_EQ(get(d, 89, 99), Bytes{99});
  EXPECT_EQ(get(d, 90, 0), Bytes{0});
  EXPECT_EQ(get(d, 99, 50), Bytes{0});
  // Moving pixels makes the cached bounds wrong, so they are marked unknown and have to be worked
  // out again when next asked for.
  EXPECT_FALSE(ch->bounds_known);
  EXPECT_EQ(undo_levels(im), UndoLevels{undo_record(UNDO_CHANNEL_MOD)});
  EXPECT_EQ(kesp_service_count("qdisplays_update_area"), 2);

  // Growing with a positive offset clears the new border.
  channel_resize(ch, 130, 120, 20, 15);
  EXPECT_EQ(d->width, 130);
  EXPECT_EQ(d->height, 120);
  // The old 100 by 100 content now covers columns 20 to 119 and rows 15 to 114. Its first pixel,
  // value 10, is at (20, 15); (19, 15) and (129, 119) lie in the new border.
  EXPECT_EQ(get(d, 20, 15), Bytes{10});
  EXPECT_EQ(get(d, 19, 15), Bytes{0});
  EXPECT_EQ(get(d, 129, 119), Bytes{0});
  // Entirely outside: all cleared.
  channel_resize(ch, 40, 40, 500, 0);
  EXPECT_EQ(get(d, 39, 39), Bytes{0});

  // Scaling a uniform channel keeps its value everywhere.
  fill_rect(d, 0, 0, 40, 40, 123);
  // From 40 by 40 to 97 by 13 the channel grows in one direction and shrinks in the other, so both
  // ways of resampling are used. The far corner would be darker than 123 if pixels beyond the edge
  // were mixed in.
  channel_scale(ch, 97, 13);
  EXPECT_EQ(d->width, 97);
  EXPECT_EQ(d->height, 13);
  EXPECT_EQ(tile_manager_width(d->tiles), 97);
  EXPECT_EQ(get(d, 0, 0), Bytes{123});
  EXPECT_EQ(get(d, 96, 12), Bytes{123});
  EXPECT_FALSE(ch->bounds_known);
}

TEST_F(Model, ChannelPreviewSizesAndCache) {
  KespImage* im = image(200, 200);
  KespChannel* ch = add_channel(im, channel_new(im, 200, 200, "c", 255, nullptr));
  fill_rect(KESP_DRAWABLE(ch), 0, 0, 200, 200, 255);
  // A request for no size at all is raised to 1 by 1, so the caller gets a usable buffer and not
  // null.
  MaskBuf* tiny = channel_preview(ch, 0, 0);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->width, 1);
  EXPECT_EQ(tiny->height, 1);
  MaskBuf* p = channel_preview(ch, 20, 10);
  EXPECT_EQ(p->width, 20);
  EXPECT_EQ(p->height, 10);
  EXPECT_EQ(mask_buf_data(p)[0], 255);
  // The same pointer comes back, so the buffer stays with the channel and the caller must not free
  // it.
  EXPECT_EQ(channel_preview(ch, 20, 10), p);  // from the cache while valid
  // The cache goes by preview_valid, and fill_rect does not touch that flag. Without this call the
  // next preview could return the old white buffer.
  channel_invalidate_previews(im);
  EXPECT_FALSE(KESP_DRAWABLE(ch)->preview_valid);
  fill_rect(KESP_DRAWABLE(ch), 0, 0, 200, 200, 0);
  MaskBuf* q = channel_preview(ch, 20, 10);
  EXPECT_EQ(mask_buf_data(q)[0], 0);
}

Strings image_events;
void before_v(GtkObject*, gpointer tag) { image_events.push_back(std::string("before ") + (char*)tag); }
void after_v(GtkObject*, gpointer tag) { image_events.push_back(std::string("after ") + (char*)tag); }
// The parameter list has to follow the signal's own arguments, with the user data last. The cast
// in GTK_SIGNAL_FUNC hides a mismatch from the compiler.
void before_i4(GtkObject*, gint x, gint y, gint w, gint h, gpointer) {
  image_events.push_back("before repaint " + std::to_string(x) + " " + std::to_string(y) + " " +
                         std::to_string(w) + " " + std::to_string(h));
}
void after_i(GtkObject*, gint i, gpointer) {
  image_events.push_back("after colormap " + std::to_string(i));
}

TEST_F(Model, ImageSignalsReachHandlersBeforeAndAfterWithTheirArguments) {
  KespImage* im = image(10, 10, INDEXED);
  im->num_cols = 3;
  image_events.clear();
  GtkObject* o = GTK_OBJECT(im);
  for (const char* sig : {"dirty", "rename", "resize", "restructure"}) {
    // The "after" handler is connected first on purpose. The events still come out as before and
    // then after, so the order depends on the kind of connection and not on which was made first.
    gtk_signal_connect_after(o, sig, GTK_SIGNAL_FUNC(after_v), (gpointer)sig);
    gtk_signal_connect(o, sig, GTK_SIGNAL_FUNC(before_v), (gpointer)sig);
  }
  gtk_signal_connect(o, "repaint", GTK_SIGNAL_FUNC(before_i4), nullptr);
  gtk_signal_connect_after(o, "colormap_changed", GTK_SIGNAL_FUNC(after_i), nullptr);
  kesp_image_dirty(im);
  kesp_image_set_filename(im, "x");
  gtk_signal_emit_by_name(o, "resize");
  gtk_signal_emit_by_name(o, "restructure");
  // The negative x shows that the arguments are passed as signed values.
  gtk_signal_emit_by_name(o, "repaint", -1, 2, 300, 4);
  kesp_image_colormap_changed(im, 2);
  EXPECT_EQ(image_events,
            (Strings{"before dirty", "after dirty", "before rename", "after rename",
                     "before resize", "after resize", "before restructure", "after restructure",
                     "before repaint -1 2 300 4", "after colormap 2"}));
}

// A subclass may keep its members in its own order through the class slots.
void append_add(KespList* list, gpointer object) { list->list = g_slist_append(list->list, object); }
// Replaces the add slot alone; the other slots keep what they inherited from the list class.
void sub_class_init(KespListClass* klass) { klass->add = append_add; }
// The type is registered on the first call and remembered in the static variable, as a type name
// may be registered once per process.
GtkType appending_list_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("TestAppendingList");
    info.object_size = sizeof(KespList);
    // The subclass adds no fields, so it uses the sizes of its parent's structs for both object
    // and class.
    info.class_size = sizeof(KespListClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(sub_class_init);
    type = gtk_type_unique(kesp_list_get_type(), &info);
  }
  return type;
}

TEST_F(Model, ListSubclassKeepsItsOwnOrder) {
  KespList* list = KESP_LIST(gtk_type_new(appending_list_type()));
  kesp_object_sink(GTK_OBJECT(list));
  // gtk_type_new takes no arguments, so the element type is filled in by hand before the first
  // add.
  list->type = kesp_channel_get_type();
  std::vector<KespChannel*> chs;
  for (int i = 0; i < 3; i++) {
    chs.push_back(channel_new(nullptr, 2, 2, "c", 1, nullptr));
    ASSERT_TRUE(kesp_list_add(list, chs.back()));
  }
  std::vector<gpointer> order;
  kesp_list_foreach(list, [](gpointer o, gpointer d) {
    static_cast<std::vector<gpointer>*>(d)->push_back(o);
  }, &order);
  // The channels come back in the order they were added, which is the work of append_add and shows
  // that kesp_list_add calls through the class slot.
  EXPECT_EQ(order, (std::vector<gpointer>{chs[0], chs[1], chs[2]}));
  // The list took the only counted references: destroying it frees them.
  for (KespChannel* c : chs) gtk_object_sink(GTK_OBJECT(c));
  // This frees the list and with it the channels, so the pointers in chs must not be used
  // afterwards.
  gtk_object_unref(GTK_OBJECT(list));
}

// The colour-index cache keys its answers by image: a changed colour map and
// a destroyed image make them be worked out again.
TEST_F(Model, ColourIndexAnswersAreForgotten) {
  KespImage* im = image(4, 4, INDEXED);
  const guchar entry[3] = {10, 20, 30};
  memcpy(im->cmap, entry, 3);
  im->num_cols = 1;
  // The counters keep running for the whole process, so the helper takes the difference around a
  // single lookup. The colour (11, 21, 31) is near the only entry of the map, so the answer is
  // index 0 whether it was cached or not.
  auto misses_of_one_lookup = [&](const void* key) {
    guint hits0, misses0, hits, misses;
    map_rgb_to_indexed_stats(&hits0, &misses0);
    EXPECT_EQ(map_rgb_to_indexed(im->cmap, im->num_cols, key, 11, 21, 31), 0);
    map_rgb_to_indexed_stats(&hits, &misses);
    return misses - misses0;
  };
  EXPECT_EQ(misses_of_one_lookup(im), 1u);
  EXPECT_EQ(misses_of_one_lookup(im), 0u);  // cached
  // The map's contents are the same as before, but the notice alone is enough to drop the cached
  // answers for this image.
  kesp_image_colormap_changed(im, 0);
  EXPECT_EQ(misses_of_one_lookup(im), 1u);
  // The pointer only serves as a key here; it is never read.
  KespImage* gone = image(4, 4, INDEXED);
  gone->num_cols = 1;
  guint hits0, misses0, hits, misses;
  // This first lookup stores an answer under the second image's key. The counters are read after
  // it, so the one miss expected at the end belongs to the lookup made once that image is closed.
  map_rgb_to_indexed(im->cmap, 1, gone, 11, 21, 31);
  map_rgb_to_indexed_stats(&hits0, &misses0);
  close(gone);
  map_rgb_to_indexed(im->cmap, 1, gone, 11, 21, 31);
  map_rgb_to_indexed_stats(&hits, &misses);
  EXPECT_EQ(misses - misses0, 1u);
}

// Images with layers, masks and channels, let go of in every order while
// callers still hold some of their parts: nothing leaks, nothing is touched
// after it is freed (run under AddressSanitizer).
TEST_F(Model, DestructionInAnyOrder) {
  // Three steps can be put in six orders. Round k applies next_permutation k times to 0, 1, 2, so
  // round 0 closes the image first and round 5 closes it last.
  for (int order = 0; order < 6; order++) {
    KespImage* im = image(64, 64);
    KespLayer* l = add_layer(im, layer_new(im, 64, 64, RGBA_GIMAGE, "l", 255, 0));
    layer_add_mask(l, layer_mask_new(im, 64, 64, "m", 255, nullptr));
    KespChannel* ch = add_channel(im, channel_new(im, 64, 64, "c", 255, nullptr));
    drawable_fill(KESP_DRAWABLE(l), WHITE_FILL);
    KespParasite* p = parasite_new("p", 1, 3, "abc");
    kesp_drawable_attach_parasite(KESP_DRAWABLE(ch), p);
    kesp_image_attach_parasite(im, p);
    parasite_free(p);
    // The preview, the shadow, the guide and the composite preview are made just so that the image
    // and its parts have caches to let go of.
    channel_preview(ch, 8, 8);
    kesp_drawable_shadow(KESP_DRAWABLE(l));
    kesp_image_add_hguide(im)->position = 7;
    ASSERT_NE(kesp_image_composite_preview(im, RED_CHANNEL, 8, 8), nullptr);
    // Extra holders of parts, released before or after the image.
    layer_ref(l);
    // The extra references keep the layer and the channel alive after their image is closed, until
    // their own step releases them.
    channel_ref(ch);
    KespChannel* loose = channel_new(im, 64, 64, "loose", 1, nullptr);  // floating, never added
    // The steps capture by reference and are used up within the same round, while the variables
    // still exist.
    std::vector<std::function<void()>> steps = {
        [&] { close(im); },
        [&] { layer_unref(l); },
        [&] { channel_unref(ch); },
    };
    std::vector<int> idx = {0, 1, 2};
    for (int k = 0; k < order; k++) std::next_permutation(idx.begin(), idx.end());
    bool image_gone = false;
    for (int i : idx) {
      if (i == 0) image_gone = true;
      else if (image_gone) {
        // A part that outlived its image no longer points at it.
        KespDrawable* part = i == 1 ? KESP_DRAWABLE(l) : KESP_DRAWABLE(ch);
        EXPECT_EQ(part->qimage, nullptr);
        // With no image behind it the part has no display to tell, so the update must come back
        // without following the null pointer.
        drawable_update(part, 0, 0, 1, 1);
      }
      steps[i]();
    }
    // The channel was made for this image but never joined its list, so closing the image does not
    // free it and it is still there to be deleted.
    channel_delete(loose);
  }
  // An image destroyed outright leaves the set once; its holder's release
  // afterwards runs destroy a second time harmlessly.
  KespImage* im = image(16, 16);
  add_layer(im, layer_new(im, 16, 16, RGB_GIMAGE, "l", 255, 0));
  int frees = 0;
  ASSERT_TRUE(push_counted_record(im, &frees));
  // gtk_object_destroy tears the image down but leaves the holder's reference, so the pointer can
  // still be passed to close(). The undo history goes at this point, and the count of 1 after
  // close() shows that it is not freed again.
  gtk_object_destroy(GTK_OBJECT(im));
  EXPECT_FALSE(kesp_set_have(image_set, im));
  EXPECT_EQ(frees, 1);
  close(im);
  EXPECT_EQ(frees, 1);
  // Explicit destroy followed by the last unref runs destroy twice.
  KespChannel* twice = channel_ref(channel_new(nullptr, 8, 8, "t", 1, nullptr));
  // The reference taken above keeps the channel's memory until channel_unref, so destroy has to
  // leave its fields in a state that a second run can go through.
  gtk_object_destroy(GTK_OBJECT(twice));
  channel_unref(twice);
}

}  // namespace
