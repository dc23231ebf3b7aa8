/*
 * Fits a requested thumbnail size to an object's shape and hands a finished preview's size and
 * bytes back as return values.
 */
#include "pdb/procs/proc_thumbnail.h"

#include "pixel/temp_buf.h"

bool proc_thumbnail_box(const ProcCall& c, int object_w, int object_h, int* w, int* h) {
  *w = c.int32(1);
  *h = c.int32(2);
  if (*w > 128 || *h > 128) return false;
  // The longer side keeps its requested length: a 128 x 128 request for a 1000 x 500 object gives
  // 128 x 64.
  if (object_h < object_w)
    *h = int(gint64(*w) * object_h / object_w);
  else
    *w = int(gint64(*h) * object_w / object_h);
  *w = MAX(*w, 1);
  *h = MAX(*h, 1);
  return true;
}

void proc_set_thumbnail(ProcCall& c, TempBuf* preview, bool owned) {
  const gsize n = gsize(preview->width) * preview->height * preview->bytes;
  c.set_int32(0, preview->width);
  c.set_int32(1, preview->height);
  c.set_int32(2, preview->bytes);
  c.set_int32(3, gint32(n));
  c.set_bytes(4, temp_buf_data(preview), n);
  if (owned) temp_buf_free(preview);
}
