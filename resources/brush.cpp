/*
 * Registers the KespBrush class with GTK, loads brush masks from disk and guards the fields.
 * kesp_brush_new creates the object and hands it to kesp_brush_load, which reads the header, then
 * the name, then the mask bytes, and sends each refusal after the argument checks through fail. A
 * load replaces name and mask in place without emitting a signal; "rename" comes from
 * kesp_brush_set_name and "dirty" from callers of kesp_brush_emit_dirty. Both the load and the
 * spacing setter pass the spacing through clamp_spacing.
 */
#include "resources/brush.h"

#include <string.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/settings.h"
#include "model/kesp_signal.h"
#include "resources/resource_files.h"

namespace {

enum { DIRTY, RENAME, LAST_SIGNAL };
guint brush_signals[LAST_SIGNAL];
GtkObjectClass* parent_class = nullptr;

constexpr uint32_t kMagic = ('K' << 24) | ('E' << 16) | ('S' << 8) | 'P';

// Idempotent: the toolkit may run destroy more than once.
void kesp_brush_destroy(GtkObject* object) {
  KespBrush* brush = KESP_BRUSH(object);
  g_free(brush->filename);
  brush->filename = nullptr;
  g_free(brush->name);
  brush->name = nullptr;
  if (brush->mask) temp_buf_free(brush->mask);
  brush->mask = nullptr;
  if (parent_class->destroy) parent_class->destroy(object);
}

// Keeping the parent class here lets kesp_brush_destroy chain up after it has freed this class's
// own fields.
void kesp_brush_class_init(KespBrushClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkObjectClass*>(gtk_type_class(KESP_TYPE_OBJECT));
  GtkType type = G_TYPE_FROM_CLASS(klass);
  brush_signals[DIRTY] = kesp_signal_new("dirty", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  brush_signals[RENAME] = kesp_signal_new("rename", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
  object_class->destroy = kesp_brush_destroy;
}

// The pointers start null, so a destroy before or during a first load finds nothing stale to free.
void kesp_brush_init(KespBrush* brush) {
  brush->filename = nullptr;
  brush->name = nullptr;
  brush->spacing = 20;
  brush->x_axis[0] = 15.0;
  brush->x_axis[1] = 0.0;
  brush->y_axis[0] = 0.0;
  brush->y_axis[1] = 15.0;
  brush->mask = nullptr;
}

// Frees what a partly done load has stored, since destroy clears filename, name and mask; the
// object itself lasts until the caller drops its reference.
gboolean fail(KespBrush* brush, FILE* fp) {
  if (fp) fclose(fp);
  gtk_object_destroy(GTK_OBJECT(brush));
  return FALSE;
}

// Takes 64 bits so that a header value and an int argument share one path; -5 becomes 0 and 4000
// becomes 1000.
int clamp_spacing(int64_t spacing) {
  return int(CLAMP(spacing, int64_t(0), int64_t(kBrushMaxSpacing)));
}

}  // namespace

GtkType kesp_brush_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespBrush");
    info.object_size = sizeof(KespBrush);
    info.class_size = sizeof(KespBrushClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_brush_class_init);
    info.object_init_func = reinterpret_cast<GtkObjectInitFunc>(kesp_brush_init);
    type = gtk_type_unique(KESP_TYPE_OBJECT, &info);
  }
  return type;
}

KespBrush* kesp_brush_new(const char* filename) {
  KespBrush* brush = KESP_BRUSH(gtk_type_new(kesp_brush_get_type()));
  if (!kesp_brush_load(brush, filename)) {
    // The failed load destroyed the brush but left the creation reference, which is given up here.
    kesp_object_release(GTK_OBJECT(brush));
    return nullptr;
  }
  return brush;
}

gboolean kesp_brush_load(KespBrush* brush, const char* filename) {
  kesp_return_val_if_fail(brush != NULL, FALSE);
  kesp_return_val_if_fail(KESP_IS_BRUSH(brush), FALSE);
  kesp_return_val_if_fail(filename != NULL, FALSE);

  g_free(brush->filename);
  brush->filename = g_strdup(filename);
  FILE* fp = resource_open(filename);
  if (!fp) return fail(brush, nullptr);

  unsigned char header[28];
  if (resource_read(fp, header, sizeof header) < sizeof header) return fail(brush, fp);
  uint32_t header_size = resource_be32(header);
  const uint32_t version = resource_be32(header + 4);
  const uint32_t width = resource_be32(header + 8);
  const uint32_t height = resource_be32(header + 12);
  const uint32_t bytes = resource_be32(header + 16);
  const uint32_t magic = resource_be32(header + 20);
  // Read as signed, so 0xFFFFFFFF is -1 and clamps to 0 rather than to the maximum.
  int64_t spacing = int32_t(resource_be32(header + 24));
  // A version 1 header has no magic, so it passes on its version alone; a file with the magic and
  // version 3 also passes here and is refused after its name is read.
  if (magic != kMagic && version != 1) return fail(brush, fp);

  uint32_t fixed = 28;
  if (version == 1) {
    // No magic and no spacing: the name starts at offset 20.
    if (fseek(fp, 20, SEEK_SET) != 0) return fail(brush, fp);
    fixed = 20;
    spacing = 25;
  }
  // The first test keeps the unsigned subtraction from wrapping: a header_size of 10 minus 28
  // would be a huge length. A version 2 header_size of 34 leaves 6 bytes for the name.
  if (header_size < fixed || header_size - fixed > kResourceMaxNameField) {
    g_message("Error in KESP brush file...aborting.");
    return fail(brush, fp);
  }
  const uint32_t name_length = header_size - fixed;
  char* name;
  if (name_length) {
    GCharPtr field(static_cast<char*>(g_malloc(name_length)));
    if (resource_read(fp, field.get(), name_length) < name_length) {
      g_message("Error in KESP brush file...aborting.");
      return fail(brush, fp);
    }
    name = resource_field_name(field.get(), name_length);
  } else {
    name = g_strdup("Unnamed");
  }
  g_free(brush->name);
  brush->name = name;

  if (version != 1 && version != 2) {
    g_message("Unknown brush format version #%d in \"%s\"\n", int(version), filename);
    return fail(brush, fp);
  }
  // Two 32-bit factors fit in 64 bits; a large bytes could overflow the product, but bytes != 1
  // refuses that case before size is tested. The size limit also keeps width and height within int
  // for temp_buf_new.
  const uint64_t size = uint64_t(width) * height * bytes;
  if (width == 0 || height == 0 || bytes != 1 || size > kResourceMaxPixelBytes) {
    g_message("KESP brush file \"%s\" announces an unusable mask (%u x %u, %u bytes per pixel).",
              filename, width, height, bytes);
    return fail(brush, fp);
  }

  if (brush->mask) temp_buf_free(brush->mask);
  brush->mask = temp_buf_new(int(width), int(height), 1, 0, 0, nullptr);
  brush->spacing = clamp_spacing(spacing);
  brush->x_axis[0] = width / 2.0;
  brush->x_axis[1] = 0.0;
  brush->y_axis[0] = 0.0;
  brush->y_axis[1] = height / 2.0;
  guchar* data = temp_buf_data(brush->mask);
  const size_t got = resource_read(fp, data, size_t(size));
  if (got < size) {
    // With 100 bytes announced and 60 read, bytes 60 to 99 are zeroed and the load still succeeds.
    memset(data + got, 0, size_t(size) - got);
    g_message("KESP brush file appears to be truncated.");
  }
  fclose(fp);
  if (stingy_memory_use) temp_buf_swap(brush->mask);
  return TRUE;
}

TempBuf* kesp_brush_get_mask(KespBrush* brush) {
  kesp_return_val_if_fail(brush != NULL, nullptr);
  kesp_return_val_if_fail(KESP_IS_BRUSH(brush), nullptr);
  return brush->mask;
}

const char* kesp_brush_get_name(KespBrush* brush) {
  kesp_return_val_if_fail(brush != NULL, nullptr);
  kesp_return_val_if_fail(KESP_IS_BRUSH(brush), nullptr);
  return brush->name;
}

void kesp_brush_set_name(KespBrush* brush, const char* name) {
  kesp_return_if_fail(brush != NULL);
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  kesp_return_if_fail(name != NULL);
  if (brush->name && strcmp(brush->name, name) == 0) return;
  // Copied before the old name is freed, because name may point into it.
  char* copy = g_strdup(name);
  g_free(brush->name);
  brush->name = copy;
  gtk_signal_emit(GTK_OBJECT(brush), brush_signals[RENAME]);
}

int kesp_brush_get_spacing(KespBrush* brush) {
  kesp_return_val_if_fail(brush != NULL, 0);
  kesp_return_val_if_fail(KESP_IS_BRUSH(brush), 0);
  return brush->spacing;
}

void kesp_brush_set_spacing(KespBrush* brush, int spacing) {
  kesp_return_if_fail(brush != NULL);
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  brush->spacing = clamp_spacing(spacing);
}

void kesp_brush_emit_dirty(KespBrush* brush) {
  kesp_return_if_fail(KESP_IS_BRUSH(brush));
  gtk_signal_emit(GTK_OBJECT(brush), brush_signals[DIRTY]);
}
