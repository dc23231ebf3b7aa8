/*
 * Builds and runs the one GTK dialog that turns a gradient or an open image into a new palette.
 * The public functions reach it through the global palette_import_dialog and return early while
 * that is null, apart from palette_import_open, which creates it. Both sources share the same
 * state: import_type picks the branch, draw_gradient or draw_image fills pixels, and
 * preview_expose paints them later. Switching goes through palette_import_set_source, which builds
 * or destroys the image menu. palette_import_run reads the widgets, asks palette_create for an
 * empty palette, fills it, shows it and closes the dialog.
 */
#include "resources/palette_import_dialog.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "pixel/temp_buf.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"
#include "resources/palette_dialog.h"
#include "resources/palette_import.h"
#include "resources/palettes.h"
#include "resources/select_popup.h"
#include "widgets/kesp_ui.h"

PaletteImportDialog* palette_import_dialog = nullptr;

namespace {

// The pixels array in PaletteImportDialog has its own size of 80 * 80 * 3, so a larger value here
// needs a larger array there.
constexpr int kPreview = 80;

void collect_image(gpointer image, gpointer list) {
  auto* images = static_cast<std::vector<KespImage*>*>(list);
  images->insert(images->begin(), static_cast<KespImage*>(image));  // each new one in front
}

// An image that is going away is passed as excluded, so it is left out whether or not
// qimage_foreach still visits it.
std::vector<KespImage*> open_images(KespImage* excluded = nullptr) {
  std::vector<KespImage*> images;
  qimage_foreach(collect_image, &images);
  images.erase(std::remove(images.begin(), images.end(), excluded), images.end());
  return images;
}

// Joins the file's base name and the image's id, so two images with the same file name get
// different labels: "/a/cat.png" with id 3 gives "cat.png-3", which then passes through
// palette_display_name. The caller frees the result with g_free.
char* image_label(KespImage* image) {
  char* base = g_path_get_basename(kesp_image_filename(image));
  char* label = g_strdup_printf("%s-%d", base, pdb_image_to_id(image));
  g_free(base);
  char* shown = palette_display_name(label);
  g_free(label);
  return shown;
}

void set_preview_size(PaletteImportDialog* d, int w, int h) {
  d->preview_width = w;
  d->preview_height = h;
  gtk_widget_set_size_request(d->preview, w, h);
  gtk_widget_queue_draw(d->preview);
}

gboolean preview_expose(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  auto* d = static_cast<PaletteImportDialog*>(data);
  select_canvas_draw(widget, d->pixels, d->preview_width, d->preview_height, 3);
  return TRUE;
}

// 80 samples of the gradient at 0, 1/79 ... 1 in every row.
void draw_gradient(PaletteImportDialog* d, Gradient* gradient) {
  if (!gradient) return;
  // grad_get_color_at takes no gradient argument, so the wanted one stands in for current_gradient
  // during the sampling and the previous one is put back afterwards. Without that, a preview would
  // change the global selection.
  Gradient* previous = current_gradient;
  current_gradient = gradient;
  guchar row[kPreview * 3];
  double pos = 0;
  for (int x = 0; x < kPreview; ++x, pos += 1.0 / (kPreview - 1)) {
    double r = 0, g = 0, b = 0, a = 0;
    grad_get_color_at(pos, &r, &g, &b, &a);
    // The conversion truncates: 0.5 gives 127, and 255 needs a full 1.0.
    row[x * 3] = guchar(r * 255);
    row[x * 3 + 1] = guchar(g * 255);
    row[x * 3 + 2] = guchar(b * 255);
  }
  current_gradient = previous;
  for (int y = 0; y < kPreview; ++y) memcpy(d->pixels + y * kPreview * 3, row, sizeof row);
  set_preview_size(d, kPreview, kPreview);
}

void draw_image(PaletteImportDialog* d, KespImage* image) {
  d->image = image;
  if (!image) return;
  int w, h;
  // The longer side is cut to at most 80 and the other follows in integer arithmetic: 400 x 200
  // gives w = 80 and h = 200 * 80 / 400 = 40, while 40 x 20 is not enlarged.
  if (image->width > image->height) {
    w = std::min(image->width, kPreview);
    h = image->height * w / image->width;
  } else {
    h = std::min(image->height, kPreview);
    w = image->width * h / image->height;
  }
  // A very flat image would round down to nothing: 1000 x 5 gives h = 5 * 80 / 1000 = 0, raised to
  // 2 here. Both sides stay within 80, so the copy below fits in pixels.
  w = std::max(w, 2);
  h = std::max(h, 2);
  TempBuf* buf = kesp_image_construct_composite_preview(image, w, h);
  if (!buf) return;
  const guchar* src = temp_buf_data(buf);
  for (int i = 0; i < w * h; ++i) {
    const guchar* s = src + size_t(i) * buf->bytes;
    guchar* p = d->pixels + i * 3;
    if (buf->bytes < 3)
      p[0] = p[1] = p[2] = s[0];
    else
      p[0] = s[0], p[1] = s[1], p[2] = s[2];
  }
  temp_buf_free(buf);
  gtk_widget_hide(d->preview);
  set_preview_size(d, w, h);
  gtk_widget_show(d->preview);
}

void set_name(PaletteImportDialog* d, const char* name) {
  char* shown = palette_display_name(name);
  gtk_entry_set_text(GTK_ENTRY(d->entry), shown);
  g_free(shown);
}

// The item carries a bare image pointer set by image_menu_build. The menu must not outlive that
// image, which is why palette_import_image_destroyed rebuilds or removes it.
void image_chosen(GtkWidget* item, gpointer data) {
  auto* d = static_cast<PaletteImportDialog*>(data);
  auto* image = static_cast<KespImage*>(g_object_get_data(G_OBJECT(item), "image"));
  draw_image(d, image);
  char* label = image_label(image);
  gtk_entry_set_text(GTK_ENTRY(d->entry), label);
  g_free(label);
}

void destroy_image_menu(PaletteImportDialog* d) {
  if (d->image_menu) gtk_widget_destroy(d->image_menu);
  d->image_menu = nullptr;
  d->image_menu_menu = nullptr;
}

// Fills the preview box with a menu of the open images and selects one. Without rebuild it does
// nothing when images are already the source, which keeps a second menu from being packed. With
// rebuild the old menu is replaced, and the image shown before stays selected if it is still
// listed.
void image_menu_build(PaletteImportDialog* d, bool rebuild, KespImage* excluded) {
  if (d->import_type == 1 && !rebuild) return;
  KespImage* remembered = rebuild ? d->image : nullptr;
  if (rebuild) destroy_image_menu(d);
  d->import_type = 1;
  const std::vector<KespImage*> images = open_images(excluded);
  if (images.empty()) {
    d->image = nullptr;
    return;
  }
  d->image_menu = gtk_option_menu_new();
  gtk_widget_set_size_request(d->image_menu, kPreview, -1);
  d->image_menu_menu = gtk_menu_new();
  int remembered_index = -1;
  for (size_t i = 0; i < images.size(); ++i) {
    char* label = image_label(images[i]);
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_free(label);
    g_object_set_data(G_OBJECT(item), "image", images[i]);
    g_signal_connect(item, "activate", G_CALLBACK(image_chosen), d);
    gtk_menu_shell_append(GTK_MENU_SHELL(d->image_menu_menu), item);
    gtk_widget_show(item);
    if (images[i] == remembered) remembered_index = int(i);
  }
  gtk_option_menu_set_menu(GTK_OPTION_MENU(d->image_menu), d->image_menu_menu);
  gtk_widget_hide(d->select_button);
  gtk_box_pack_start(GTK_BOX(d->preview_box), d->image_menu, FALSE, FALSE, 0);
  gtk_widget_show(d->image_menu);
  KespImage* shown = remembered_index >= 0 ? remembered : images.front();
  // Setting the history only moves the visible choice and runs no "activate" handler, so the
  // preview and the name are filled in by hand below.
  if (remembered_index >= 0) gtk_option_menu_set_history(GTK_OPTION_MENU(d->image_menu), guint(remembered_index));
  draw_image(d, shown);
  char* label = image_label(shown);
  gtk_entry_set_text(GTK_ENTRY(d->entry), label);
  g_free(label);
}

void set_interval_active(PaletteImportDialog* d, gboolean on) {
  gtk_widget_set_sensitive(d->interval_scale, on);
  gtk_widget_set_sensitive(d->interval_label, on);
}

// Also brings a fresh dialog to its starting state. Without a current gradient the name entry
// keeps its text, such as the initial "new_import".
void use_gradient(PaletteImportDialog* d) {
  d->import_type = 0;
  destroy_image_menu(d);
  d->image = nullptr;
  gtk_widget_show(d->select_button);
  draw_gradient(d, current_gradient);
  if (current_gradient) set_name(d, current_gradient->name);
  set_interval_active(d, FALSE);
}

void source_chosen(GtkWidget* item, gpointer data) {
  auto* d = static_cast<PaletteImportDialog*>(data);
  palette_import_set_source(item == d->image_item ? 1 : 0);
}

void select_gradient(GtkWidget*, gpointer) { gradient_dialog_create(); }
void import_clicked(GtkWidget*, gpointer) { palette_import_run(); }
void close_clicked(GtkWidget*, gpointer) { palette_import_close(); }
gboolean delete_event(GtkWidget*, GdkEvent*, gpointer) {
  // The dialog is already destroyed and its state freed after this call, so TRUE stops GTK from
  // going on to destroy the window itself.
  palette_import_close();
  return TRUE;
}

GtkWidget* table_label(GtkWidget* table, const char* text, int row) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
  return label;
}

GtkWidget* source_item(GtkWidget* menu, const char* label, PaletteImportDialog* d) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect(item, "activate", G_CALLBACK(source_chosen), d);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

PaletteImportDialog* import_dialog_new(PaletteDialog* editor) {
  // The zeroed memory matters: image_menu starts as null, which destroy_image_menu relies on when
  // use_gradient runs at the end.
  auto* d = g_new0(PaletteImportDialog, 1);
  d->editor = editor;
  d->dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(d->dialog), "import_palette", "Kesp");
  gtk_window_set_title(GTK_WINDOW(d->dialog), _("Import Palette"));
  gtk_window_set_policy(GTK_WINDOW(d->dialog), TRUE, TRUE, FALSE);
  g_signal_connect(d->dialog, "delete_event", G_CALLBACK(delete_event), d);

  GtkWidget* top = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d->dialog)->vbox), top, TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(_("Import"));
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  gtk_box_pack_start(GTK_BOX(top), frame, TRUE, TRUE, 0);
  GtkWidget* table = gtk_table_new(4, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 1);
  gtk_container_add(GTK_CONTAINER(frame), table);

  table_label(table, _("Name:"), 0);
  d->entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(d->entry), _("new_import"));
  gtk_table_attach(GTK_TABLE(table), d->entry, 1, 2, 0, 1, GTK_FILL, GTK_FILL, 2, 2);

  table_label(table, _("Source:"), 1);
  d->type_menu = gtk_option_menu_new();
  GtkWidget* menu = gtk_menu_new();
  // Gradient must come first and Image second, since palette_import_set_source selects them as
  // entries 0 and 1.
  d->gradient_item = source_item(menu, _("Gradient"), d);
  d->image_item = source_item(menu, _("Image"), d);
  gtk_widget_set_sensitive(d->image_item, !open_images().empty());
  gtk_option_menu_set_menu(GTK_OPTION_MENU(d->type_menu), menu);
  gtk_table_attach(GTK_TABLE(table), d->type_menu, 1, 2, 1, 2, GTK_FILL, GTK_FILL, 2, 2);

  table_label(table, _("Sample Size:"), 2);
  d->sample_size = gtk_adjustment_new(256, 2, 10000, 1, 10, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(d->sample_size), 1, 0);
  gtk_table_attach(GTK_TABLE(table), spin, 1, 2, 2, 3, GTK_FILL, GTK_FILL, 2, 2);

  d->interval_label = table_label(table, _("Interval:"), 3);
  d->interval = gtk_adjustment_new(1, 1, 128, 1, 1, 0);
  d->interval_scale = gtk_hscale_new(GTK_ADJUSTMENT(d->interval));
  gtk_scale_set_digits(GTK_SCALE(d->interval_scale), 0);
  gtk_scale_set_value_pos(GTK_SCALE(d->interval_scale), GTK_POS_TOP);
  gtk_table_attach(GTK_TABLE(table), d->interval_scale, 1, 2, 3, 4, GTK_FILL, GTK_FILL, 2, 2);
  set_interval_active(d, FALSE);

  frame = gtk_frame_new(_("Preview"));
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  gtk_box_pack_start(GTK_BOX(top), frame, FALSE, FALSE, 0);
  d->preview_box = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(d->preview_box), 4);
  gtk_container_add(GTK_CONTAINER(frame), d->preview_box);
  d->preview = gtk_drawing_area_new();
  g_signal_connect(d->preview, "expose_event", G_CALLBACK(preview_expose), d);
  GtkWidget* align = gtk_alignment_new(0.5, 0.5, 0, 0);
  gtk_widget_set_size_request(align, kPreview, kPreview);
  gtk_container_add(GTK_CONTAINER(align), d->preview);
  gtk_box_pack_start(GTK_BOX(d->preview_box), align, FALSE, FALSE, 0);
  d->select_button = gtk_button_new_with_label(_("select"));
  g_signal_connect(d->select_button, "clicked", G_CALLBACK(select_gradient), d);
  gtk_box_pack_start(GTK_BOX(d->preview_box), d->select_button, FALSE, FALSE, 0);

  ActionAreaButton buttons[2] = {{N_("import"), import_clicked, d, nullptr},
                                 {N_("close"), close_clicked, d, nullptr}};
  action_area_build(GTK_DIALOG(d->dialog), buttons, 2, 0);
  d->import_button = buttons[0].widget;
  d->close_button = buttons[1].widget;

  gtk_widget_show_all(GTK_DIALOG(d->dialog)->vbox);
  use_gradient(d);
  return d;
}

}  // namespace

void palette_import_open(PaletteDialog* editor) {
  if (palette_import_dialog) {
    gdk_window_raise(palette_import_dialog->dialog->window);
    return;
  }
  palette_import_dialog = import_dialog_new(editor);
  gtk_widget_show(palette_import_dialog->dialog);
}

void palette_import_close() {
  PaletteImportDialog* d = palette_import_dialog;
  if (!d) return;
  // Cleared before the widgets go, so that a call back into these functions during the destruction
  // finds no dialog. The state is freed last because the signal handlers hold it.
  palette_import_dialog = nullptr;
  gtk_widget_destroy(d->dialog);
  g_free(d);
}

// A type other than 1 means the gradient. The interval controls are active only for images, since
// only that import reads the interval.
void palette_import_set_source(int type) {
  PaletteImportDialog* d = palette_import_dialog;
  if (!d) return;
  gtk_option_menu_set_history(GTK_OPTION_MENU(d->type_menu), type == 1 ? 1 : 0);
  if (type == 1) {
    image_menu_build(d, false, nullptr);
    set_interval_active(d, TRUE);
  } else {
    use_gradient(d);
  }
}

void palette_import_run() {
  PaletteImportDialog* d = palette_import_dialog;
  if (!d) return;
  const char* text = gtk_entry_get_text(GTK_ENTRY(d->entry));
  // The entry owns its text, while palette_create takes ownership of the name it is given, so a
  // copy is made. An empty entry gives "tmp".
  GCharPtr name(g_strdup(text && *text ? text : "tmp"));
  const int n = int(GTK_ADJUSTMENT(d->sample_size)->value);
  Palette* palette = nullptr;
  if (d->import_type == 0) {
    if (!current_gradient) {
      palette_import_close();
      return;
    }
    palette = palette_create(d->editor, name.release());
    if (palette) palette_import_add_gradient(palette, n);
  } else if (d->image) {
    palette = palette_create(d->editor, name.release());
    if (palette) {
      PaletteBuckets buckets(std::max(1, int(GTK_ADJUSTMENT(d->interval)->value)));
      palette_import_count_image(d->image, &buckets);
      palette_import_add_buckets(palette, buckets.sorted(), n);
    }
  } else {
    return;
  }
  // A refused name (with its message) keeps the dialog for another one.
  if (!palette) return;
  // Must come before the close, which frees d.
  palette_dialog_show_new(d->editor, palette);
  palette_import_close();
}

void palette_import_image_new(KespImage*) {
  PaletteImportDialog* d = palette_import_dialog;
  if (!d) return;
  // A greyed Image entry only needs enabling. With the gradient as source there is no image menu
  // to update; it is built on the switch.
  if (!GTK_WIDGET_SENSITIVE(d->image_item))
    gtk_widget_set_sensitive(d->image_item, TRUE);
  else if (d->import_type == 1)
    image_menu_build(d, true, nullptr);
}

void palette_import_image_destroyed(KespImage* image) {
  PaletteImportDialog* d = palette_import_dialog;
  if (!d) return;
  if (open_images(image).empty()) {
    if (d->import_type == 1) palette_import_set_source(0);
    d->image = nullptr;
    gtk_widget_set_sensitive(d->image_item, FALSE);
  } else if (d->import_type == 1) {
    // Forgetting the image keeps the rebuild from looking for it: with A and B open and A shown,
    // closing A leaves nothing remembered, and B is drawn.
    if (d->image == image) d->image = nullptr;
    image_menu_build(d, true, image);
  }
}

void palette_import_image_renamed(KespImage*) {
  PaletteImportDialog* d = palette_import_dialog;
  if (d && d->import_type == 1) image_menu_build(d, true, nullptr);
}

void palette_import_gradient_update(Gradient* gradient) {
  PaletteImportDialog* d = palette_import_dialog;
  // Ignored while images are the source; use_gradient reads current_gradient when the user
  // switches back.
  if (!d || d->import_type != 0 || !gradient) return;
  draw_gradient(d, gradient);
  set_name(d, gradient->name);
}
