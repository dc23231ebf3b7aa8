// Calling internal procedures in process, through the real
// procedural_db_execute, with the image model and every built group
// registered: argument builders, a reply that frees its values, and a
// fixture that starts the database once.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/drawable.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "tests/support/kesp_test.h"

namespace procs_test {

inline Argument typed(PDBArgType t, gint32 v) {
  Argument a{};
  a.arg_type = t;
  a.value.pdb_int = v;
  return a;
}
inline Argument I(gint32 v) { return typed(PDB_INT32, v); }
inline Argument IMG(gint32 v) { return typed(PDB_IMAGE, v); }
inline Argument LAY(gint32 v) { return typed(PDB_LAYER, v); }
inline Argument CHN(gint32 v) { return typed(PDB_CHANNEL, v); }
inline Argument DRW(gint32 v) { return typed(PDB_DRAWABLE, v); }
inline Argument F(double v) {
  Argument a{};
  a.arg_type = PDB_FLOAT;
  a.value.pdb_float = v;
  return a;
}
inline Argument P(PDBArgType t, const void* p) {
  Argument a{};
  a.arg_type = t;
  a.value.pdb_pointer = const_cast<void*>(p);
  return a;
}
inline Argument S(const char* s) { return P(PDB_STRING, s); }
inline Argument BYTES(const void* p) { return P(PDB_INT8ARRAY, p); }

// The values of one run; frees them when it goes.
class Reply {
 public:
  Reply(Argument* values, int count) : values_(values), count_(count) {}
  ~Reply() { procedural_db_destroy_args(values_, count_); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  Reply(Reply&& o) noexcept : values_(o.values_), count_(o.count_) { o.values_ = nullptr; }

  bool ran() const { return values_ != nullptr; }
  gint32 status() const { return values_ ? values_[0].value.pdb_int : -1; }
  bool ok() const { return status() == PDB_SUCCESS; }
  int count() const { return count_; }  // status included
  // Value i, counting from 0 for the first declared value.
  const Argument& value(int i) const { return values_[i + 1]; }
  gint32 i(int v) const { return value(v).value.pdb_int; }
  double f(int v) const { return value(v).value.pdb_float; }
  const char* s(int v) const { return static_cast<const char*>(value(v).value.pdb_pointer); }
  guint8* bytes(int v) const { return static_cast<guint8*>(value(v).value.pdb_pointer); }
  std::vector<int> ints(int v, int n) const {
    auto* p = static_cast<const gint32*>(value(v).value.pdb_pointer);
    return p ? std::vector<int>(p, p + n) : std::vector<int>();
  }
  std::vector<int> byte_values(int v, int n) const {
    const guint8* p = bytes(v);
    return p ? std::vector<int>(p, p + n) : std::vector<int>();
  }
  // Every value slot PDB_INT32 0: the shape of a failure.
  bool cleared() const {
    for (int k = 1; k < count_; k++)
      if (values_[k].arg_type != PDB_INT32 || values_[k].value.pdb_int != 0) return false;
    return true;
  }

 private:
  Argument* values_;
  int count_;
};

// Runs the procedure through procedural_db_execute.
inline Reply call(const char* name, std::initializer_list<Argument> args = {}) {
  std::vector<Argument> a(args);
  if (a.empty()) a.push_back(I(0));  // never read: the record declares none
  ProcedureRecord* rec = procedural_db_lookup(name);
  EXPECT_NE(rec, nullptr) << name;
  Argument* r = procedural_db_execute(name, a.data());
  return Reply(r, rec ? rec->num_values + 1 : 0);
}

// The model, the database and every built group, made once per program;
// each test drops the images it made.
class Procs : public KespTest {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    image_set_init();
    procedural_db_init();
    internal_procedures_init();
  }
  void TearDown() override {
    for (gint32 id : images_)
      if (KespImage* im = pdb_id_to_image(id)) {
        im->ref_count = 0;
        qimage_delete(im);
      }
    images_.clear();
    KespTest::TearDown();
  }

  // A new image through the procedure; its ID.
  gint32 image(int w, int h, int type = RGB) {
    Reply r = call("kesp_image_new", {I(w), I(h), I(type)});
    EXPECT_TRUE(r.ok()) << w << "x" << h;
    images_.push_back(r.i(0));
    return r.i(0);
  }
  // A new layer of the image (not added); its ID.
  gint32 new_layer(gint32 img, int w, int h, int type = RGBA_GIMAGE, double opacity = 100.0,
                   const char* name = "layer") {
    Reply r = call("kesp_layer_new", {IMG(img), I(w), I(h), I(type), S(name), F(opacity), I(0)});
    EXPECT_TRUE(r.ok());
    return r.i(0);
  }
  // A new layer added on top of the image's stack; its ID.
  gint32 layer(gint32 img, int w, int h, int type = RGBA_GIMAGE) {
    gint32 id = new_layer(img, w, h, type);
    EXPECT_TRUE(call("kesp_image_add_layer", {IMG(img), LAY(id), I(0)}).ok());
    return id;
  }
  // Keeps an image made otherwise for the tear-down.
  void adopt(gint32 img) { images_.push_back(img); }

  std::vector<gint32> images_;
};

}  // namespace procs_test
