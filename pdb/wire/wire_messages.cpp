/*
 * Turns each message record into channel bytes and back, through a read, a write and a destroy
 * procedure per type. wire_messages_init hands these procedures to the wire layer; the send
 * operations wrap a caller's record in a WireMessage, write it and flush. Each reader must take
 * fields in exactly the order and width its writer emits, since no field is labelled on the wire.
 * Readers and writers return nothing, so a failed step simply ends them early. Parameter lists are
 * the one recursive part: an array's length comes from the parameter before it, so values are
 * handled with the whole list at hand.
 */
#include "pdb/wire/wire_messages.h"

#include <string.h>

namespace {

// Parameter type numbers as they travel (the procedure database's numbers).
enum {
  P_INT32 = 0,
  P_INT16 = 1,
  P_INT8 = 2,
  P_FLOAT = 3,
  P_STRING = 4,
  P_INT32ARRAY = 5,
  P_INT16ARRAY = 6,
  P_INT8ARRAY = 7,
  P_FLOATARRAY = 8,
  P_STRINGARRAY = 9,
  P_COLOR = 10,
  P_REGION = 11,
  P_DISPLAY = 12,
  // Numbers 13 to 18 have no name here. They are handled through the range P_DISPLAY to P_PATH in
  // the default branches of the value reader and writer, so both ends of that range matter.
  P_PATH = 19,
  P_PARASITE = 20,
  P_STATUS = 21,
};

// Signed values travel as their unsigned bit pattern, so the pointer is only reinterpreted: -1 is
// carried as 0xFFFFFFFF and comes back as -1.
gboolean read_i32(GIOChannel* ch, gint32* v) {
  return wire_read_int32(ch, reinterpret_cast<guint32*>(v), 1);
}
gboolean write_i32(GIOChannel* ch, gint32 v) {
  guint32 u = static_cast<guint32>(v);
  return wire_write_int32(ch, &u, 1);
}
gboolean read_count(GIOChannel* ch, guint32* v, const char* what) {
  gint32 n = 0;
  if (!read_i32(ch, &n)) return FALSE;
  // The count is read as signed so that a value with the top bit set shows up as negative and is
  // refused here, before it can size a loop. *v is left untouched on failure.
  if (n < 0 || n > WIRE_MAX_COUNT) return wire_protocol_error("invalid %s %d", what, n);
  *v = static_cast<guint32>(n);
  return TRUE;
}
gboolean read_str(GIOChannel* ch, gchar** s) { return wire_read_string(ch, s, 1); }
// wire_write_string takes an array of non-const string pointers, so a single string is passed as
// an array of one through a local pointer.
gboolean write_str(GIOChannel* ch, const gchar* s) {
  gchar* p = const_cast<gchar*>(s);
  return wire_write_string(ch, &p, 1);
}

// Grows a zeroed array of T as elements arrive, so a claimed count costs
// memory only for what is delivered.
template <typename T>
T* grow(T* array, guint32* allocated, guint32 needed, guint32 total) {
  // Callers ask for one more element per step, so most calls end here. With a total of 100 the
  // capacity goes 16, 32, 64, 100; with a total of 5 it is 5 at once. Capping at the total avoids
  // slack at the end.
  if (needed <= *allocated) return array;
  guint32 next = MAX(needed, MIN(total, MAX(*allocated * 2, 16u)));
  array = g_renew(T, array, next);
  // g_renew leaves the added part uninitialised. Zeroing it lets cleanup code free the pointers of
  // an element that was only partly read.
  memset(array + *allocated, 0, sizeof(T) * (next - *allocated));
  *allocated = next;
  return array;
}

// ---- empty messages

void empty_read(GIOChannel*, WireMessage* msg) { msg->data = nullptr; }
// Nothing is sent for the payload, and the data pointer is not looked at, so the send operations
// for these types pass NULL.
void empty_write(GIOChannel*, WireMessage*) {}
void empty_destroy(WireMessage*) {}

// ---- MSG_CONFIG

void config_read(GIOChannel* ch, WireMessage* msg) {
  auto* c = g_new0(PlugInConfig, 1);
  // The record is attached to the message before the first read. If the input ends halfway, the
  // zeroed, partly filled record is still reachable for the destroy procedure; the other readers
  // here do the same.
  msg->data = c;
  if (!read_i32(ch, &c->version)) return;
  if (!read_i32(ch, &c->tile_width)) return;
  if (!read_i32(ch, &c->tile_height)) return;
  if (!read_i32(ch, &c->shm_ID)) return;
  if (!wire_read_double(ch, &c->gamma, 1)) return;
  if (!wire_read_int8(ch, reinterpret_cast<guint8*>(&c->install_cmap), 1)) return;
  // The count of 3 leaves the fourth byte of color_cube at zero from g_new0. Reading 4 would
  // swallow the first byte of gdisp_ID.
  if (!wire_read_int8(ch, c->color_cube, 3)) return;
  read_i32(ch, &c->gdisp_ID);
}

// Mirrors config_read field by field; a change to the order or width of one must be made in both.
void config_write(GIOChannel* ch, WireMessage* msg) {
  auto* c = static_cast<PlugInConfig*>(msg->data);
  if (!write_i32(ch, c->version)) return;
  if (!write_i32(ch, c->tile_width)) return;
  if (!write_i32(ch, c->tile_height)) return;
  if (!write_i32(ch, c->shm_ID)) return;
  if (!wire_write_double(ch, &c->gamma, 1)) return;
  if (!wire_write_int8(ch, reinterpret_cast<const guint8*>(&c->install_cmap), 1)) return;
  if (!wire_write_int8(ch, c->color_cube, 3)) return;
  write_i32(ch, c->gdisp_ID);
}

// Fits only records that own no further memory, such as the config and the tile request. A record
// with strings or pixel data needs its own destroy procedure.
void plain_destroy(WireMessage* msg) { g_free(msg->data); }

// ---- MSG_TILE_REQ

void tile_req_read(GIOChannel* ch, WireMessage* msg) {
  auto* r = g_new0(PlugInTileReq, 1);
  msg->data = r;
  // The fixed fields in one read: a tile exchange is made of these.
  guint32 fields[3];
  // The values land in a local array first, so a failed read leaves the record's fields at zero.
  if (!wire_read_int32(ch, fields, 3)) return;
  r->drawable_ID = static_cast<gint32>(fields[0]);
  r->tile_num = static_cast<gint32>(fields[1]);
  r->shadow = static_cast<gint32>(fields[2]);
}

// Three single writes produce the same twelve bytes that tile_req_read takes in one go.
void tile_req_write(GIOChannel* ch, WireMessage* msg) {
  auto* r = static_cast<PlugInTileReq*>(msg->data);
  if (!write_i32(ch, r->drawable_ID)) return;
  if (!write_i32(ch, r->tile_num)) return;
  write_i32(ch, r->shadow);
}

// ---- MSG_TILE_DATA

// The pixel block's size, or FALSE when a dimension is negative or the
// product does not fit a block.
gboolean pixel_block_size(const PlugInTileData* t, gsize* size) {
  // Negative values must go first: cast to guint64, -1 would become an enormous dimension. Zero is
  // allowed and gives a block of 0 bytes.
  if (t->width < 0 || t->height < 0 || t->bpp < 0) return FALSE;
  guint64 s = 0;
  if (__builtin_mul_overflow(static_cast<guint64>(t->width), static_cast<guint64>(t->height), &s))
    return FALSE;
  // Two non-negative 32-bit factors always fit in 64 bits, but the third may not: 2^30 x 2^30 x 16
  // is 2^64, which would wrap to 0 and slip under the block limit. An ordinary 64 x 64 tile with 4
  // bytes per pixel gives 16384.
  if (__builtin_mul_overflow(s, static_cast<guint64>(t->bpp), &s)) return FALSE;
  if (s > WIRE_MAX_BLOCK) return FALSE;
  *size = static_cast<gsize>(s);
  return TRUE;
}

void tile_data_read(GIOChannel* ch, WireMessage* msg) {
  auto* t = g_new0(PlugInTileData, 1);
  msg->data = t;
  // This list fixes the wire order, with bpp ahead of width and height. It must match the array in
  // tile_data_write.
  gint32* fields[] = {&t->drawable_ID, &t->tile_num, &t->shadow, &t->bpp,
                      &t->width,       &t->height,   &t->use_shm};
  // The fixed fields in one read, then the pixels in one more.
  guint32 values[G_N_ELEMENTS(fields)];
  if (!wire_read_int32(ch, values, G_N_ELEMENTS(fields))) return;
  for (gsize i = 0; i < G_N_ELEMENTS(fields); i++) *fields[i] = static_cast<gint32>(values[i]);
  // No pixel bytes follow in this case, so trying to read them would consume the start of the next
  // message. data stays NULL from g_new0.
  if (t->use_shm != 0) return;
  gsize size = 0;
  if (!pixel_block_size(t, &size)) {
    wire_protocol_error("invalid tile %d x %d x %d", t->width, t->height, t->bpp);
    return;
  }
  // Reader procedures report failure through the error flag.
  (void)wire_read_block(ch, size, &t->data);
}

void tile_data_write(GIOChannel* ch, WireMessage* msg) {
  auto* t = static_cast<PlugInTileData*>(msg->data);
  const gint32 fields[] = {t->drawable_ID, t->tile_num, t->shadow, t->bpp,
                           t->width,       t->height,   t->use_shm};
  for (gint32 f : fields)
    if (!write_i32(ch, f)) return;
  if (t->use_shm != 0) return;
  gsize size = 0;
  // The same test as on the reading side, so a tile that tile_data_read would refuse for its size
  // never has its pixels written.
  if (!pixel_block_size(t, &size)) {
    wire_write_error("invalid tile size");
    return;
  }
  // A tile with a zero dimension may have a NULL pointer, since there is nothing to copy from it.
  if (size > 0 && !t->data) {
    wire_write_error("tile without pixel data");
    return;
  }
  // Writer procedures report failure through the error flag.
  if (size > 0) (void)wire_write(ch, t->data, size);
}

// Works for tiles without pixels too, because g_free accepts NULL.
void tile_data_destroy(WireMessage* msg) {
  auto* t = static_cast<PlugInTileData*>(msg->data);
  g_free(t->data);
  g_free(t);
}

// ---- parameter lists

// Element count of the array parameter at index i: the PDB_INT32 before it,
// else none (0).
gint32 array_count(const PlugInParam* params, guint32 i) {
  // The test for 0 keeps params[i - 1] inside the list. For the list (P_INT32 = 3, P_INT16ARRAY)
  // index 1 gives 3; for (P_STRING, P_INT16ARRAY) it gives 0. The value is returned unchecked and
  // may be negative, so callers must deal with that.
  if (i == 0 || params[i - 1].type != P_INT32) return 0;
  return params[i - 1].data.d_int32;
}

// Reads the elements as one raw block and converts them in place, so the block itself becomes the
// array and the caller owns it. A count of 0 yields NULL without touching the channel.
template <typename T>
gboolean read_int_array(GIOChannel* ch, gint32 n, T** out) {
  *out = nullptr;
  if (n <= 0) return TRUE;
  guint8* block = nullptr;
  if (!wire_read_block(ch, static_cast<gsize>(n) * sizeof(T), &block)) return FALSE;
  T* values = reinterpret_cast<T*>(block);
  for (gint32 k = 0; k < n; k++) {
    // Multi-byte elements arrive in network order: the bytes 00 00 01 00 must become 256 on a
    // little-endian host as well. Single bytes match neither branch and stay as read.
    if constexpr (sizeof(T) == 4)
      values[k] = static_cast<T>(g_ntohl(static_cast<guint32>(values[k])));
    else if constexpr (sizeof(T) == 2)
      values[k] = static_cast<T>(g_ntohs(static_cast<guint16>(values[k])));
  }
  *out = values;
  return TRUE;
}

gboolean read_double_array(GIOChannel* ch, gint32 n, gdouble** out) {
  *out = nullptr;
  gdouble* values = nullptr;
  guint32 allocated = 0;
  // Each double goes through wire_read_double on its own, and the array grows along the way
  // instead of being sized from n up front. With n at 0 the loop is skipped and the result is
  // NULL.
  for (gint32 k = 0; k < n; k++) {
    values = grow(values, &allocated, static_cast<guint32>(k + 1), static_cast<guint32>(n));
    if (!wire_read_double(ch, &values[k], 1)) {
      g_free(values);
      return FALSE;
    }
  }
  *out = values;
  return TRUE;
}

gboolean read_string_array(GIOChannel* ch, gint32 n, gchar*** out) {
  *out = nullptr;
  gchar** values = nullptr;
  guint32 allocated = 0;
  for (gint32 k = 0; k < n; k++) {
    values = grow(values, &allocated, static_cast<guint32>(k + 1), static_cast<guint32>(n));
    if (!read_str(ch, &values[k])) {
      // The strings before k were read completely and belong to this function until *out is set,
      // so they are freed here along with the array.
      for (gint32 j = 0; j < k; j++) g_free(values[j]);
      g_free(values);
      return FALSE;
    }
  }
  if (n > 0 && allocated > static_cast<guint32>(n)) values = g_renew(gchar*, values, n);
  *out = values;
  return TRUE;
}

// Reads the value for params[i], whose type must already be stored. It takes the whole list
// because an array needs its predecessor's value. On failure, whatever was stored in the parameter
// is left for wire_destroy_params.
gboolean read_param_value(GIOChannel* ch, PlugInParam* params, guint32 i) {
  PlugInParam* p = &params[i];
  switch (p->type) {
    case P_INT32:
    case P_STATUS:
      return read_i32(ch, &p->data.d_int32);
    case P_INT16:
      return wire_read_int16(ch, reinterpret_cast<guint16*>(&p->data.d_int16), 1);
    case P_INT8:
      return wire_read_int8(ch, reinterpret_cast<guint8*>(&p->data.d_int8), 1);
    case P_FLOAT:
      return wire_read_double(ch, &p->data.d_float, 1);
    case P_STRING:
      return read_str(ch, &p->data.d_string);
    case P_INT32ARRAY:
    case P_INT16ARRAY:
    case P_INT8ARRAY:
    case P_FLOATARRAY:
    case P_STRINGARRAY: {
      gint32 n = array_count(params, i);
      // Checked before an element reader is chosen, so the multiplication by the element size and
      // the growth loops see only counts from 0 to WIRE_MAX_COUNT.
      if (n < 0 || n > WIRE_MAX_COUNT) return wire_protocol_error("invalid array length %d", n);
      switch (p->type) {
        case P_INT32ARRAY: return read_int_array(ch, n, &p->data.d_int32array);
        case P_INT16ARRAY: return read_int_array(ch, n, &p->data.d_int16array);
        case P_INT8ARRAY: return read_int_array(ch, n, &p->data.d_int8array);
        case P_FLOATARRAY: return read_double_array(ch, n, &p->data.d_floatarray);
        default: return read_string_array(ch, n, &p->data.d_stringarray);
      }
    }
    case P_COLOR:
      return wire_read_int8(ch, &p->data.d_color.red, 1) &&
             wire_read_int8(ch, &p->data.d_color.green, 1) &&
             wire_read_int8(ch, &p->data.d_color.blue, 1);
    // A region has no bytes on the wire in either direction; its value stays at the zero that grow
    // put there.
    case P_REGION:
      return TRUE;
    case P_PARASITE: {
      PlugInParasite* par = &p->data.d_parasite;
      if (!read_str(ch, &par->name)) return FALSE;
      // A NULL name ends the parasite: neither flags nor size nor data follow. write_param_value
      // stops at the same point, which keeps the next parameter aligned.
      if (!par->name) return TRUE;
      if (!wire_read_int32(ch, &par->flags, 1)) return FALSE;
      if (!wire_read_int32(ch, &par->size, 1)) return FALSE;
      guint8* block = nullptr;
      gboolean ok = wire_read_block(ch, par->size, &block);
      // Stored before the result is returned, so the pointer is in the list when
      // wire_destroy_params cleans up or later frees it.
      par->data = block;
      return ok;
    }
    default:
      // These types are plain 32-bit numbers. Members of a union share one address, so filling
      // d_int32 also fills d_image, d_layer and the rest.
      if (p->type >= P_DISPLAY && p->type <= P_PATH) return read_i32(ch, &p->data.d_int32);
      return TRUE;  // no value on the wire
  }
}

// Sends the elements without a length, as that has already gone out as the preceding P_INT32. The
// element size picks the wire width at compile time, so only the matching write call is
// instantiated.
template <typename T>
gboolean write_array_checked(GIOChannel* ch, const T* values, gint32 n) {
  if (n <= 0) return TRUE;
  if (!values) return wire_write_error("array parameter without elements");
  if constexpr (sizeof(T) == 4)
    return wire_write_int32(ch, reinterpret_cast<const guint32*>(values), n);
  else if constexpr (sizeof(T) == 2)
    return wire_write_int16(ch, reinterpret_cast<const guint16*>(values), n);
  else
    return wire_write_int8(ch, reinterpret_cast<const guint8*>(values), n);
}

gboolean write_param_value(GIOChannel* ch, const PlugInParam* params, guint32 i) {
  const PlugInParam* p = &params[i];
  switch (p->type) {
    case P_INT32:
    case P_STATUS:
      return write_i32(ch, p->data.d_int32);
    case P_INT16: {
      // The copy gives the write call an unsigned variable to point at while keeping the bits: -1
      // goes out as 0xFFFF and the reader stores it back as -1.
      guint16 v = static_cast<guint16>(p->data.d_int16);
      return wire_write_int16(ch, &v, 1);
    }
    case P_INT8: {
      guint8 v = static_cast<guint8>(p->data.d_int8);
      return wire_write_int8(ch, &v, 1);
    }
    case P_FLOAT:
      return wire_write_double(ch, &p->data.d_float, 1);
    case P_STRING:
      return write_str(ch, p->data.d_string);
    case P_INT32ARRAY:
      return write_array_checked(ch, p->data.d_int32array, array_count(params, i));
    case P_INT16ARRAY:
      return write_array_checked(ch, p->data.d_int16array, array_count(params, i));
    case P_INT8ARRAY:
      return write_array_checked(ch, p->data.d_int8array, array_count(params, i));
    case P_FLOATARRAY: {
      gint32 n = array_count(params, i);
      if (n <= 0) return TRUE;
      // A positive count has promised elements to the other side. Skipping them silently would
      // make the reader take the following parameters for array data, so a missing array is an
      // error.
      if (!p->data.d_floatarray) return wire_write_error("array parameter without elements");
      return wire_write_double(ch, p->data.d_floatarray, n);
    }
    case P_STRINGARRAY: {
      gint32 n = array_count(params, i);
      if (n <= 0) return TRUE;
      if (!p->data.d_stringarray) return wire_write_error("array parameter without elements");
      return wire_write_string(ch, p->data.d_stringarray, n);
    }
    case P_COLOR: {
      const guint8 rgb[3] = {p->data.d_color.red, p->data.d_color.green, p->data.d_color.blue};
      return wire_write_int8(ch, rgb, 3);
    }
    case P_REGION:
      return TRUE;
    case P_PARASITE: {
      const PlugInParasite* par = &p->data.d_parasite;
      if (!write_str(ch, par->name)) return FALSE;
      if (!par->name) return TRUE;
      if (!wire_write_int32(ch, &par->flags, 1)) return FALSE;
      if (!wire_write_int32(ch, &par->size, 1)) return FALSE;
      // An empty parasite may carry a NULL data pointer, so the size is tested before the pointer.
      if (par->size == 0) return TRUE;
      if (!par->data) return wire_write_error("parasite without data");
      return wire_write(ch, static_cast<const guint8*>(par->data), par->size);
    }
    default:
      if (p->type >= P_DISPLAY && p->type <= P_PATH) return write_i32(ch, p->data.d_int32);
      return TRUE;
  }
}

// ---- procedure run and return messages

void proc_run_read(GIOChannel* ch, WireMessage* msg) {
  auto* r = g_new0(PlugInProcRun, 1);
  msg->data = r;
  // If the name fails, params and nparams keep their zeros; if the list fails, wire_read_params
  // leaves them NULL and 0. Either way proc_run_destroy has a consistent record to free.
  if (!read_str(ch, &r->name)) return;
  (void)wire_read_params(ch, &r->params, &r->nparams);
}

void proc_run_write(GIOChannel* ch, WireMessage* msg) {
  auto* r = static_cast<PlugInProcRun*>(msg->data);
  if (!write_str(ch, r->name)) return;
  (void)wire_write_params(ch, r->params, r->nparams);
}

void proc_run_destroy(WireMessage* msg) {
  auto* r = static_cast<PlugInProcRun*>(msg->data);
  // Needs the count stored in the record, so it must run before the record itself is freed.
  wire_destroy_params(r->params, r->nparams);
  g_free(r->name);
  g_free(r);
}

// ---- MSG_PROC_INSTALL

gboolean read_param_defs(GIOChannel* ch, guint32 n, PlugInParamDef** out) {
  *out = nullptr;
  // The array is kept local until every definition has arrived; *out therefore holds either the
  // full array or NULL.
  PlugInParamDef* defs = nullptr;
  guint32 allocated = 0;
  for (guint32 k = 0; k < n; k++) {
    defs = grow(defs, &allocated, k + 1, n);
    PlugInParamDef* d = &defs[k];
    if (!read_i32(ch, &d->type) || !read_str(ch, &d->name) || !read_str(ch, &d->description)) {
      // The loop includes k, the definition that failed. Its name may already have been read while
      // its description was not, and grow zeroed the fields not yet reached.
      for (guint32 j = 0; j <= k; j++) {
        g_free(defs[j].name);
        g_free(defs[j].description);
      }
      g_free(defs);
      return FALSE;
    }
  }
  *out = defs;
  return TRUE;
}

gboolean write_param_defs(GIOChannel* ch, const PlugInParamDef* defs, guint32 n) {
  if (n > 0 && !defs) return wire_write_error("missing argument definitions");
  for (guint32 k = 0; k < n; k++) {
    if (!write_i32(ch, defs[k].type) || !write_str(ch, defs[k].name) ||
        !write_str(ch, defs[k].description))
      return FALSE;
  }
  return TRUE;
}

void proc_install_read(GIOChannel* ch, WireMessage* msg) {
  auto* p = g_new0(PlugInProcInstall, 1);
  msg->data = p;
  // The order of this table is the wire order of the eight strings and must match the one in
  // proc_install_write.
  gchar** texts[] = {&p->name, &p->blurb,     &p->help,      &p->author,
                     &p->copyright, &p->date, &p->menu_path, &p->image_types};
  for (gchar** t : texts)
    if (!read_str(ch, t)) return;
  if (!read_i32(ch, &p->type)) return;
  guint32 nparams = 0, nreturn_vals = 0;
  // Both counts come before either list, so they are held in locals until the definitions they
  // describe have been read.
  if (!read_count(ch, &nparams, "argument count")) return;
  if (!read_count(ch, &nreturn_vals, "return value count")) return;
  if (!read_param_defs(ch, nparams, &p->params)) return;
  // Set only after the list is in place. If reading stops earlier, the record still says 0 with a
  // NULL array, and proc_install_destroy does not walk missing definitions.
  p->nparams = nparams;
  if (!read_param_defs(ch, nreturn_vals, &p->return_vals)) return;
  p->nreturn_vals = nreturn_vals;
}

void proc_install_write(GIOChannel* ch, WireMessage* msg) {
  auto* p = static_cast<PlugInProcInstall*>(msg->data);
  const gchar* texts[] = {p->name,      p->blurb, p->help,      p->author,
                          p->copyright, p->date,  p->menu_path, p->image_types};
  for (const gchar* t : texts)
    if (!write_str(ch, t)) return;
  if (!write_i32(ch, p->type)) return;
  // The reader expects both counts together here, ahead of the argument definitions and then the
  // return value definitions.
  if (!wire_write_int32(ch, &p->nparams, 1)) return;
  if (!wire_write_int32(ch, &p->nreturn_vals, 1)) return;
  if (!write_param_defs(ch, p->params, p->nparams)) return;
  write_param_defs(ch, p->return_vals, p->nreturn_vals);
}

void free_param_defs(PlugInParamDef* defs, guint32 n) {
  // A count of 0 is read back as a NULL array, and so is a list that was never reached.
  if (!defs) return;
  for (guint32 k = 0; k < n; k++) {
    g_free(defs[k].name);
    g_free(defs[k].description);
  }
  g_free(defs);
}

void proc_install_destroy(WireMessage* msg) {
  auto* p = static_cast<PlugInProcInstall*>(msg->data);
  gchar* texts[] = {p->name,      p->blurb, p->help,      p->author,
                    p->copyright, p->date,  p->menu_path, p->image_types};
  for (gchar* t : texts) g_free(t);
  free_param_defs(p->params, p->nparams);
  free_param_defs(p->return_vals, p->nreturn_vals);
  g_free(p);
}

// ---- MSG_PROC_UNINSTALL

void proc_uninstall_read(GIOChannel* ch, WireMessage* msg) {
  auto* u = g_new0(PlugInProcUninstall, 1);
  msg->data = u;
  read_str(ch, &u->name);
}

void proc_uninstall_write(GIOChannel* ch, WireMessage* msg) {
  auto* u = static_cast<PlugInProcUninstall*>(msg->data);
  write_str(ch, u->name);
}

void proc_uninstall_destroy(WireMessage* msg) {
  auto* u = static_cast<PlugInProcUninstall*>(msg->data);
  g_free(u->name);
  g_free(u);
}

// The message lives on the stack and merely borrows data; no destroy procedure is called, so the
// caller's record survives. A failed write returns at once, without a flush.
gboolean send(GIOChannel* ch, gint32 type, gpointer data) {
  WireMessage msg = {type, data};
  if (!wire_write_msg(ch, &msg)) return FALSE;
  return wire_flush(ch);
}

}  // namespace

void wire_messages_init() {
  // Types without a payload share the empty procedures. The four run and return types further down
  // share one set as well, so a change to proc_run_read or proc_run_write alters all four layouts.
  wire_register_handler(MSG_QUIT, empty_read, empty_write, empty_destroy);
  wire_register_handler(MSG_CONFIG, config_read, config_write, plain_destroy);
  wire_register_handler(MSG_TILE_REQ, tile_req_read, tile_req_write, plain_destroy);
  wire_register_handler(MSG_TILE_ACK, empty_read, empty_write, empty_destroy);
  wire_register_handler(MSG_TILE_DATA, tile_data_read, tile_data_write, tile_data_destroy);
  wire_register_handler(MSG_PROC_RUN, proc_run_read, proc_run_write, proc_run_destroy);
  wire_register_handler(MSG_PROC_RETURN, proc_run_read, proc_run_write, proc_run_destroy);
  wire_register_handler(MSG_TEMP_PROC_RUN, proc_run_read, proc_run_write, proc_run_destroy);
  wire_register_handler(MSG_TEMP_PROC_RETURN, proc_run_read, proc_run_write, proc_run_destroy);
  wire_register_handler(MSG_PROC_INSTALL, proc_install_read, proc_install_write,
                        proc_install_destroy);
  wire_register_handler(MSG_PROC_UNINSTALL, proc_uninstall_read, proc_uninstall_write,
                        proc_uninstall_destroy);
  wire_register_handler(MSG_EXTENSION_ACK, empty_read, empty_write, empty_destroy);
  wire_register_handler(MSG_NOP, empty_read, empty_write, empty_destroy);
}

gboolean wire_read_params(GIOChannel* ch, PlugInParam** params_out, guint32* nparams_out) {
  *params_out = nullptr;
  *nparams_out = 0;
  guint32 count = 0;
  // The count is limited before the loop, and the array then grows as parameters arrive. A count
  // of 0 leaves the list NULL and succeeds.
  if (!read_count(ch, &count, "parameter count")) return FALSE;
  PlugInParam* params = nullptr;
  guint32 allocated = 0;
  for (guint32 i = 0; i < count; i++) {
    params = grow(params, &allocated, i + 1, count);
    // The type has to be stored first, because read_param_value switches on it and a following
    // array looks back at it.
    if (!read_i32(ch, &params[i].type) || !read_param_value(ch, params, i)) {
      // Passing i + 1 includes the parameter that failed, which may own part of its value, for
      // example a parasite's name. Untouched fields are zero, so freeing them does nothing.
      wire_destroy_params(params, i + 1);
      return FALSE;
    }
  }
  *params_out = params;
  *nparams_out = count;
  return TRUE;
}

gboolean wire_write_params(GIOChannel* ch, PlugInParam* params, guint32 nparams) {
  // The count is written even when it is 0, since wire_read_params always expects one.
  if (!wire_write_int32(ch, &nparams, 1)) return FALSE;
  if (nparams > 0 && !params) return wire_write_error("missing parameters");
  for (guint32 i = 0; i < nparams; i++) {
    if (!write_i32(ch, params[i].type) || !write_param_value(ch, params, i)) return FALSE;
  }
  return TRUE;
}

// Relies on each type still matching the union member that was filled: changing a type after
// reading would free the wrong thing or nothing.
void wire_destroy_params(PlugInParam* params, guint32 nparams) {
  if (!params) return;
  for (guint32 i = 0; i < nparams; i++) {
    PlugInParam* p = &params[i];
    switch (p->type) {
      case P_STRING: g_free(p->data.d_string); break;
      case P_INT32ARRAY: g_free(p->data.d_int32array); break;
      case P_INT16ARRAY: g_free(p->data.d_int16array); break;
      case P_INT8ARRAY: g_free(p->data.d_int8array); break;
      case P_FLOATARRAY: g_free(p->data.d_floatarray); break;
      case P_STRINGARRAY: {
        // The strings are counted by the preceding P_INT32, so that value must not change between
        // reading and destroying: lowering 5 to 3 would leak two strings, raising it would run
        // past the array. The pointer test covers a list whose array was refused for a bad count.
        if (i > 0 && params[i - 1].type == P_INT32 && p->data.d_stringarray) {
          gint32 n = params[i - 1].data.d_int32;
          for (gint32 k = 0; k < n; k++) g_free(p->data.d_stringarray[k]);
          g_free(p->data.d_stringarray);
        }
        break;
      }
      case P_PARASITE:
        g_free(p->data.d_parasite.name);
        g_free(p->data.d_parasite.data);
        break;
      // Numbers, colors and regions are stored inside the union and own no memory.
      default: break;
    }
  }
  g_free(params);
}

// Each send operation pairs a type number with its record. The pointer loses its type in send, so
// the pairing must agree with the write procedure registered for that number.
gboolean wire_send_quit(GIOChannel* ch) { return send(ch, MSG_QUIT, nullptr); }
gboolean wire_send_config(GIOChannel* ch, PlugInConfig* c) { return send(ch, MSG_CONFIG, c); }
gboolean wire_send_tile_req(GIOChannel* ch, PlugInTileReq* r) {
  return send(ch, MSG_TILE_REQ, r);
}
gboolean wire_send_tile_ack(GIOChannel* ch) { return send(ch, MSG_TILE_ACK, nullptr); }
gboolean wire_send_tile_data(GIOChannel* ch, PlugInTileData* t) {
  return send(ch, MSG_TILE_DATA, t);
}
gboolean wire_send_proc_run(GIOChannel* ch, PlugInProcRun* r) {
  return send(ch, MSG_PROC_RUN, r);
}
// A return uses the same record as a run; only the type number tells the receiver which one it
// got.
gboolean wire_send_proc_return(GIOChannel* ch, PlugInProcRun* r) {
  return send(ch, MSG_PROC_RETURN, r);
}
gboolean wire_send_temp_proc_run(GIOChannel* ch, PlugInProcRun* r) {
  return send(ch, MSG_TEMP_PROC_RUN, r);
}
gboolean wire_send_temp_proc_return(GIOChannel* ch, PlugInProcRun* r) {
  return send(ch, MSG_TEMP_PROC_RETURN, r);
}
gboolean wire_send_proc_install(GIOChannel* ch, PlugInProcInstall* p) {
  return send(ch, MSG_PROC_INSTALL, p);
}
gboolean wire_send_proc_uninstall(GIOChannel* ch, PlugInProcUninstall* u) {
  return send(ch, MSG_PROC_UNINSTALL, u);
}
gboolean wire_send_extension_ack(GIOChannel* ch) {
  return send(ch, MSG_EXTENSION_ACK, nullptr);
}
gboolean wire_send_nop(GIOChannel* ch) { return send(ch, MSG_NOP, nullptr); }
