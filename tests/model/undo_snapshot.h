// Helpers of the undo and stack tests: pixel access, layer and channel
// makers, and a byte snapshot of everything an image shows and records in
// its stacks, so that "undone" can be checked as "byte-identical".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "tests/support/model_recorder.h"
#include "model/guides.h"
#include "model/image_size.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "tests/support/kesp_test.h"
#include "tests/support/pixel_access.h"

namespace undo_snapshot {

using Bytes = pixel_access::Bytes;

inline Bytes get(KespDrawable* d, int x, int y) {
  return pixel_access::read_pixel(d->tiles, x, y);
}

// Writes without any record: the caller pushes first when it wants one.
inline void fill_rect(KespDrawable* d, int x, int y, int w, int h, const Bytes& px) {
  pixel_access::fill_rect(d->tiles, x, y, w, h, px);
}

inline KespLayer* new_layer(KespImage* im, int w, int h, int type, const Bytes& px,
                            const char* name = "layer") {
  KespLayer* l = layer_new(im, w, h, type, name, 255, 0);
  fill_rect(KESP_DRAWABLE(l), 0, 0, w, h, px);
  return l;
}

inline void append_drawable(std::string& s, KespDrawable* d) {
  char head[256];
  g_snprintf(head, sizeof head, "[%s %d %d %d %d t%d b%d v%d]", d->name ? d->name : "", d->width,
             d->height, d->offset_x, d->offset_y, d->type, d->bytes, d->visible);
  s += head;
  if (!d->tiles) return;
  const Bytes px = pixel_access::read_all(d->tiles);
  s.append(reinterpret_cast<const char*>(px.data()), px.size());
}

inline void append_parasites(std::string& s, ParasiteList* list) {
  parasite_list_foreach(
      list,
      [](const char* name, KespParasite* p, gpointer data) {
        auto* out = static_cast<std::string*>(data);
        *out += "{";
        *out += name;
        *out += ":";
        out->append(static_cast<const char*>(p->data), p->size);
        *out += "}";
      },
      &s);
}

// Everything the image shows or keeps in its stacks (not which item is
// active). A floating selection's
// composite on the drawable under it is transient (the projection makes it
// again), so the drawable is read with its own pixels back.
inline std::string snapshot(KespImage* im) {
  if (im->floating_sel) floating_sel_relax(im->floating_sel, FALSE);
  std::string s;
  char head[128];
  g_snprintf(head, sizeof head, "image %d %d %d;", im->width, im->height, im->base_type);
  s += head;
  auto index_of = [](GSList* list, void* p) { return p ? g_slist_index(list, p) : -9; };
  // Which layer is active is the user's focus, not content: an undone
  // removal makes the layer that comes back active.
  g_snprintf(head, sizeof head, "fs %d;", index_of(im->layers, im->floating_sel));
  s += head;
  for (GSList* l = im->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    g_snprintf(head, sizeof head, "L o%d m%d pt%d am%d em%d sm%d fs%d;", layer->opacity,
               layer->mode, layer->preserve_trans, layer->apply_mask, layer->edit_mask,
               layer->show_mask, layer->fs.drawable != nullptr);
    s += head;
    append_drawable(s, KESP_DRAWABLE(layer));
    append_parasites(s, KESP_DRAWABLE(layer)->parasites);
    if (layer->mask) {
      s += "mask";
      append_drawable(s, KESP_DRAWABLE(layer->mask));
    }
  }
  for (GSList* l = im->channels; l; l = l->next) {
    s += "C";
    append_drawable(s, KESP_DRAWABLE(l->data));
  }
  s += "S";
  append_drawable(s, KESP_DRAWABLE(im->selection_mask));
  append_parasites(s, im->parasites);
  return s;
}

// Snapshots are long: a mismatch reports where they part, not all of them.
inline ::testing::AssertionResult same(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  auto near = [i](const std::string& s) {
    std::string out;
    size_t from = i > 40 ? i - 40 : 0;
    for (size_t k = from; k < s.size() && k < i + 40; k++) {
      unsigned char c = static_cast<unsigned char>(s[k]);
      if (c >= 32 && c < 127) out += static_cast<char>(c);
      else out += "\\x" + std::to_string(c);
    }
    return out;
  };
  return ::testing::AssertionFailure() << "snapshots differ at byte " << i << " of " << a.size()
                                       << "/" << b.size() << ":\n  " << near(a) << "\n  "
                                       << near(b);
}

inline int undo_all(KespImage* im) {
  int n = 0;
  while (undo_pop(im)) n++;
  return n;
}

inline int redo_all(KespImage* im) {
  int n = 0;
  while (undo_redo(im)) n++;
  return n;
}

class UndoTest : public KespTest {
 protected:
  static void SetUpTestSuite() { image_set_init(); }
  void SetUp() override {
    KespTest::SetUp();
    kesp_model_recorder_install();
    levels_of_undo = 1000;
  }
  void TearDown() override {
    for (KespImage* im : images_) gtk_object_unref(GTK_OBJECT(im));
    images_.clear();
    kesp_model_recorder_uninstall();
    KespTest::TearDown();
  }
  // A connected image (its destruction frees the history first), released
  // at the end of the test unless the test closes it itself.
  KespImage* image(int w, int h, int base_type = RGB) {
    KespImage* im = qimage_new(w, h, base_type);
    images_.push_back(im);
    return im;
  }
  void close(KespImage* im) {
    images_.erase(std::remove(images_.begin(), images_.end(), im), images_.end());
    gtk_object_unref(GTK_OBJECT(im));
  }
  std::vector<KespImage*> images_;
};

}  // namespace undo_snapshot
