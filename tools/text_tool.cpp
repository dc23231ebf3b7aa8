/*
 * Renders text in a server font into a new layer, and runs the tool and font dialog that ask for
 * it. A press only records the place and opens the dialog; OK later reads the font name and text,
 * adjusts the name to the image and calls text_render. Rendering draws the text piece by piece
 * into a small one-bit pixmap, reduces it to a coverage mask and lets that mask shape a layer
 * filled with the foreground colour. The options and the dialog are built once and outlive the
 * tool, so the dialog callbacks go through file-level pointers that may be null.
 */
#include "tools/text_tool.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/display_handle.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/global_edit.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "pdb/plug_in.h"
#include "pdb/procedural_db.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"
#include "tools/edit_selection.h"
#include "tools/text/text_xlfd.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/widgets_ports.h"

namespace {

// Both go to the display's tool cursor: the first over a floating selection, the second elsewhere.
constexpr int kCursorFleur = 52;
constexpr int kCursorXterm = 152;

// Each setting has its current value, a default ending in _d and a widget ending in _w. The
// widget's signal handler writes the current value, and a reset puts the default into the widget.
struct TextOptions {
  ToolOptions tool_options;
  gboolean antialias, antialias_d;
  GtkWidget* antialias_w;
  int border, border_d;
  GtkObject* border_w;
  gboolean use_dynamic_text, use_dynamic_text_d;
  GtkWidget* use_dynamic_text_w;
};

// The click is kept in image coordinates, because the text is rendered only when OK is pressed,
// long after the event is gone.
struct TextTool {
  int click_x, click_y;
  DisplayHandle display;  // of the click; may close while the font dialog is open
};

TextOptions* text_options = nullptr;
// The tool now in use, or null after text_tool_free; the OK button checks it before rendering.
TextTool* the_text_tool = nullptr;
TextToolDialog* text_tool_dialog = nullptr;

// ---- Rendering ----

// The lines between newlines, empty ones skipped.
std::vector<std::string> lines_of(const char* text) {
  // "a\n\nb" gives two lines, "a" and "b", so a blank line takes no height in the result. Text
  // made only of newlines gives none.
  std::vector<std::string> lines;
  const char* p = text;
  while (*p) {
    const char* nl = strchr(p, '\n');
    const size_t n = nl ? size_t(nl - p) : strlen(p);
    if (n) lines.emplace_back(p, n);
    p += n;
    if (*p == '\n') p++;
  }
  return lines;
}

GdkFont* load_font(const char* fontname) {
  // Scripts run without a window-system connection too: no font then.
  if (!gdk_display_get_default()) return nullptr;
  // X errors arrive late. The flush makes the server answer the load while the trap is still set;
  // otherwise an error for a bad font could come after the pop and end the program.
  gdk_error_trap_push();
  GdkFont* font = gdk_font_load(fontname);
  gdk_flush();
  const int error = gdk_error_trap_pop();
  // A font object may come back even though the server refused it, and it must not be drawn with.
  // The caller releases a font that is returned.
  if (font && error) {
    gdk_font_unref(font);
    font = nullptr;
  }
  return font;
}

// A line's glyph advances summed: where each character starts.
std::vector<int> advances(GdkFont* font, const std::string& line) {
  // One entry more than the line has bytes: glyphs 7 and 3 wide give 0, 7, 10, and the last entry
  // is the line's width. Each byte is measured on its own.
  std::vector<int> at(line.size() + 1, 0);
  for (size_t i = 0; i < line.size(); i++) at[i + 1] = at[i] + gdk_text_width(font, &line[i], 1);
  return at;
}

// lines and starts run in parallel, one list of positions per line. Without any line the width
// stays -1 and the height 0.
struct Measured {
  std::vector<std::string> lines;
  std::vector<std::vector<int>> starts;
  int width = -1, height = 0, ascent = 0, descent = 0, widest_glyph = 0;
};

Measured measure(GdkFont* font, const char* text) {
  Measured m;
  m.lines = lines_of(text);
  m.ascent = font->ascent;
  m.descent = font->descent;
  for (const std::string& line : m.lines) {
    m.starts.push_back(advances(font, line));
    const std::vector<int>& at = m.starts.back();
    // The widest line sets the width, with 5 pixels added to its summed advances.
    m.width = MAX(m.width, at.back() + 5);
    m.height += m.ascent + m.descent;
    for (size_t i = 0; i + 1 < at.size(); i++) m.widest_glyph = MAX(m.widest_glyph, at[i + 1] - at[i]);
  }
  return m;
}

// Draws the lines that reach the pixmap's square of side `size` at (x0,
// y0) of the text, each from the first character that can reach it to the
// last, so that no coordinate sent to the window system leaves 16 bits
// however wide or tall the text is.
void draw_portion(GdkPixmap* pixmap, GdkGC* gc, GdkFont* font, const Measured& m, int x0, int y0,
                  int size) {
  const int line_height = m.ascent + m.descent;
  const int slack = m.widest_glyph + line_height;  // glyphs may overhang their advance
  for (size_t k = 0; k < m.lines.size(); k++) {
    // The baseline in pixmap coordinates, computed in long so that a great many lines do not
    // overflow it before the test below drops those out of reach.
    const long baseline = long(m.ascent) - y0 + long(k) * line_height;
    if (baseline + m.descent + slack < 0 || baseline - m.ascent - slack > size) continue;
    const std::vector<int>& at = m.starts[k];
    // With glyphs 10 wide, a slack of 30, x0 192 and size 192, first stops at 16 (glyph 16 ends at
    // 170, not before 162) and last at 42 (glyph 41 starts at 410, not after 414). Drawing then
    // begins at 160 - 192 = -32.
    size_t first = 0, last = m.lines[k].size();
    while (first < last && at[first + 1] < x0 - slack) first++;
    while (last > first && at[last - 1] > x0 + size + slack) last--;
    if (first == last) continue;
    gdk_draw_text(pixmap, font, gc, at[first] - x0, int(baseline), m.lines[k].data() + first,
                  int(last - first));
  }
}

}  // namespace

// Returns the new layer, which by then belongs to the image, or null. A missing font or a failed
// layer gives a message; text without lines, or a crop that leaves no mask, gives none. The image
// is not changed before the undo group opens near the end.
KespLayer* text_render(KespImage* image, KespDrawable* drawable, int x, int y, const char* fontname,
                       const char* text, int border, gboolean antialias) {
  const int type = drawable ? kesp_drawable_type_with_alpha(drawable)
                            : kesp_image_base_type_with_alpha(image);
  // With antialias, the font name must already ask for three times the wanted size, since
  // everything measured and drawn here is divided by s. The name is loaded as it is given.
  const int s = antialias ? 3 : 1;
  // A negative border means no cropping: the layer keeps the full measured size.
  const gboolean crop = border >= 0;
  if (border < 0) border = 0;

  GdkFont* font = load_font(fontname);
  if (!font) {
    g_message(_("Font '%s' not found.%s"), fontname,
              antialias ? _("\nIf you don't have scalable fonts, try turning off antialiasing "
                            "in the tool options.")
                        : "");
    return nullptr;
  }
  const Measured m = measure(font, text);
  // No line: nothing to draw, no layer and no message.
  if (m.lines.empty() || m.width / s < 1 || m.height / s < 1) {
    gdk_font_unref(font);
    return nullptr;
  }

  // The pixmap covers 64 by 64 mask pixels at drawing scale. A portion handed out by the region
  // loop may not be larger, because the bits are read up to w * s - 1 and h * s - 1.
  const int size = 64 * s;
  GdkPixmap* pixmap = gdk_pixmap_new(nullptr, size, size, 1);
  GdkGC* gc = gdk_gc_new(pixmap);
  gdk_gc_set_font(gc, font);
  // A one-bit pixmap: 1 is ink, 0 the paper.
  GdkColor paper = {0, 0, 0, 0}, ink = {1, 65535, 65535, 65535};

  // One byte of coverage per reduced pixel. The division drops a remainder: 100 drawn pixels give
  // 33 mask pixels at a scale of 3.
  TileManager* mask = tile_manager_new(m.width / s, m.height / s, 1);
  PixelRegion maskPR;
  pixel_region_init(&maskPR, mask, 0, 0, mask->width, mask->height, true);
  for (auto* pr = pixel_regions_register(1, &maskPR); pr; pr = pixel_regions_process(pr)) {
    // The one pixmap serves every portion, so the ink of the previous one has to be wiped first.
    gdk_gc_set_foreground(gc, &paper);
    gdk_draw_rectangle(pixmap, gc, TRUE, 0, 0, size, size);
    gdk_gc_set_foreground(gc, &ink);
    // Mask positions are scaled up to text coordinates: a portion at mask x 64 starts at text x
    // 192 when s is 3.
    draw_portion(pixmap, gc, font, m, maskPR.x * s, maskPR.y * s, size);
    GdkImage* im = gdk_drawable_get_image(pixmap, 0, 0, size, size);
    if (!im) kesp_fatal_error("sanity check failed: could not get gdk image");
    if (im->depth != 1) kesp_fatal_error("sanity check failed: image should have 1 bit per pixel");
    // The bits straight from the server's image when it is a plain bitmap
    // (one pixel query per bit would dominate the whole rendering).
    XImage* xi = gdk_x11_image_get_ximage(im);
    // Other layouts, with more bits per pixel or a row that starts at an offset, go through the
    // slower pixel query.
    const bool bitmap = xi && xi->bits_per_pixel == 1 && xi->xoffset == 0;
    auto ink_at = [&](int px, int py) -> int {
      if (!bitmap) return gdk_image_get_pixel(im, px, py) != 0;
      const unsigned char byte = static_cast<unsigned char>(xi->data[py * xi->bytes_per_line + px / 8]);
      // Pixel 10 lies in byte 1 as its third pixel: bit 2 when the lowest bit comes first, bit 5
      // when the highest does.
      return (byte >> (xi->bitmap_bit_order == LSBFirst ? px & 7 : 7 - (px & 7))) & 1;
    };
    guchar* row = maskPR.data;
    for (int r = 0; r < maskPR.h; r++, row += maskPR.rowstride)
      for (int c = 0; c < maskPR.w; c++) {
        int count = 0;
        for (int j = 0; j < s; j++)
          for (int i = 0; i < s; i++) count += ink_at(c * s + i, r * s + j);
        // Coverage is the share of inked samples: 5 of 9 give 5 * 255 / 9 = 141. Without antialias
        // there is one sample, so the result is 0 or 255.
        row[c] = guchar(count * 255 / (s * s));
      }
    // An image is fetched for each portion and must be released for each, or long text would pile
    // them up.
    g_object_unref(im);
  }
  g_object_unref(gc);
  g_object_unref(pixmap);
  gdk_font_unref(font);

  if (crop) {
    TileManager* cropped = crop_buffer(mask, border);
    // The crop may hand back the same mask, which must then survive. When it returns none, the old
    // mask is destroyed here and the function ends just below.
    if (cropped != mask) tile_manager_destroy(mask);
    mask = cropped;
  }
  if (!mask) return nullptr;

  KespLayer* layer =
      layer_new(image, mask->width, mask->height, type, _("Text Layer"), 255, NORMAL_MODE);
  if (!layer) {
    g_message(_("text_render: could not allocate image"));
    tile_manager_destroy(mask);
    return nullptr;
  }
  KespDrawable* ld = KESP_DRAWABLE(layer);
  guchar colour[4];
  kesp_image_get_foreground(image, drawable, colour);
  // The layer type has alpha as its last byte. The fill is fully opaque, and the mask then carves
  // the letters out of it.
  colour[ld->bytes - 1] = 255;
  PixelRegion layerPR;
  pixel_region_init(&layerPR, ld->tiles, 0, 0, ld->width, ld->height, true);
  color_region(&layerPR, colour);
  // Both regions are set up anew. The layer was just walked by the fill, and maskPR still refers
  // to the uncropped mask, which may be gone; this time the mask is only read.
  pixel_region_init(&layerPR, ld->tiles, 0, 0, ld->width, ld->height, true);
  pixel_region_init(&maskPR, mask, 0, 0, mask->width, mask->height, false);
  apply_mask_to_region(&layerPR, &maskPR, 255);

  // Clearing the selection and adding the text form one group, so that a single undo takes back
  // the whole operation.
  undo_push_group_start(image, UNDO_GROUP_PASTE);
  ld->offset_x = x;
  ld->offset_y = y;
  if (!qimage_mask_is_empty(image)) channel_clear(kesp_image_get_mask(image));
  // Without a drawable the text becomes a layer of its own; with one it is attached to that
  // drawable as a floating selection.
  if (!drawable)
    kesp_image_add_layer(image, layer, -1);
  else
    floating_sel_attach(layer, drawable);
  undo_push_group_end(image);
  // The mask has done its work once the layer's pixels are set, and nothing else keeps it.
  tile_manager_destroy(mask);
  return layer;
}

// When the font cannot be loaded, the outputs are left untouched. Text without a line also returns
// FALSE, but then they are written, with width -1 and height 0.
gboolean text_get_extents(const char* fontname, const char* text, int* width, int* height,
                          int* ascent, int* descent) {
  GdkFont* font = load_font(fontname);
  if (!font) return FALSE;
  const Measured m = measure(font, text);
  gdk_font_unref(font);
  *width = m.width;
  *height = m.height;
  *ascent = m.ascent;
  *descent = m.descent;
  return !m.lines.empty();
}

namespace {

// ---- The font dialog ----

void text_create_text(TextTool* tt) {
  TextToolDialog* dlg = text_tool_dialog;
  // The display of the click may have been closed while the dialog was open; the handle then gives
  // null and nothing is rendered.
  QDisplay* d = tt->display.get();
  if (!dlg || !d) return;
  const char* chosen = gtk_entry_get_text(GTK_ENTRY(dlg->font_entry));
  if (!chosen || !chosen[0]) return;
  KespImage* image = d->image;
  gboolean antialias = text_options->antialias;
  // Indexed pixels are palette entries, so soft edges have no in-between colours to use.
  if (kesp_image_base_type(image) == INDEXED) antialias = FALSE;
  // A private copy is needed, as the calls below free the string and replace it. Their order
  // matters: a name with sizes 0 and 0 first gets 240 tenths, which antialias then triples to 720.
  // Tripling first would leave 0, and the text would come out at a third of its size.
  char* fontname = g_strdup(chosen);
  // A scalable font as the server names it has no size of its own.
  text_size_unsized(&fontname, TEXT_DEFAULT_DECIPOINTS);
  if (antialias) text_resize_font(&fontname, 3);
  // Done last, so that it adjusts the final point size to the image's resolution.
  text_set_resolution(&fontname, image->xresolution, image->yresolution);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(dlg->text_view));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  text_render(image, kesp_image_active_drawable(image), tt->click_x, tt->click_y, fontname, text,
              text_options->border, antialias);
  qdisplays_flush();
  g_free(fontname);
  g_free(text);
}

void hide_dialog() {
  if (text_tool_dialog && GTK_WIDGET_VISIBLE(text_tool_dialog->shell))
    gtk_widget_hide(text_tool_dialog->shell);
}

void text_ok_callback(GtkWidget*, gpointer) {
  // The dialog goes away before the rendering starts, and even when there is no tool left to
  // render for.
  hide_dialog();
  if (the_text_tool) text_create_text(the_text_tool);
}

void text_cancel_callback(GtkWidget*, gpointer) { hide_dialog(); }

gboolean text_delete_callback(GtkWidget*, GdkEvent*, gpointer) {
  hide_dialog();
  // TRUE keeps the toolkit from destroying the window, so the dialog and its font list are there
  // for the next press.
  return TRUE;
}

void font_row_selected(GtkCList* list, int row, int, GdkEvent*, gpointer) {
  char* name = nullptr;
  // Choosing a row only fills the entry; OK reads the entry alone, so a typed name works the same
  // way. The string belongs to the list and is not freed here.
  if (gtk_clist_get_text(list, row, 0, &name) && name)
    gtk_entry_set_text(GTK_ENTRY(text_tool_dialog->font_entry), name);
}

// The server's font names, sorted.
void fill_font_list(GtkCList* list) {
  Display* xd = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int count = 0;
  // The pattern takes only names that start with a hyphen, the form the field functions expect,
  // and at most 10000 of them.
  char** names = XListFonts(xd, "-*", 10000, &count);
  // Copied into strings so that the server's list can be freed at once. A null list comes with a
  // count of 0 and gives an empty vector.
  std::vector<std::string> sorted(names, names + count);
  if (names) XFreeFontNames(names);
  std::sort(sorted.begin(), sorted.end());
  // Frozen so that the list is not redrawn for each of possibly thousands of rows.
  gtk_clist_freeze(list);
  for (const std::string& n : sorted) {
    // The list copies the text, so the pointer need only last for the call; the cast is there
    // because the parameter is not const.
    char* row[1] = {const_cast<char*>(n.c_str())};
    gtk_clist_append(list, row);
  }
  gtk_clist_thaw(list);
}

TextToolDialog* text_tool_dialog_new() {
  auto* dlg = g_new0(TextToolDialog, 1);
  GtkWidget* shell = gtk_dialog_new();
  dlg->shell = shell;
  gtk_window_set_title(GTK_WINDOW(shell), _("Text Tool"));
  gtk_window_set_wmclass(GTK_WINDOW(shell), "text_tool", "Kesp");
  gtk_window_set_policy(GTK_WINDOW(shell), FALSE, TRUE, FALSE);
  gtk_window_set_position(GTK_WINDOW(shell), GTK_WIN_POS_MOUSE);
  g_signal_connect(shell, "delete_event", G_CALLBACK(text_delete_callback), nullptr);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->vbox), vbox, TRUE, TRUE, 0);
  GtkWidget* font_label = gtk_label_new(_("Font:"));
  gtk_misc_set_alignment(GTK_MISC(font_label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), font_label, FALSE, FALSE, 0);
  dlg->font_entry = gtk_entry_new();
  // Return in the entry confirms the name typed there, as OK does.
  gtk_entry_set_activates_default(GTK_ENTRY(dlg->font_entry), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), dlg->font_entry, FALSE, FALSE, 0);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scrolled, 420, 200);
  dlg->font_list = gtk_clist_new(1);
  gtk_clist_set_selection_mode(GTK_CLIST(dlg->font_list), GTK_SELECTION_BROWSE);
  g_signal_connect(dlg->font_list, "select_row", G_CALLBACK(font_row_selected), nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), dlg->font_list);
  gtk_box_pack_start(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);
  GtkWidget* text_label = gtk_label_new(_("Text:"));
  gtk_misc_set_alignment(GTK_MISC(text_label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), text_label, FALSE, FALSE, 0);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  dlg->text_view = gtk_text_view_new();
  gtk_widget_set_size_request(dlg->text_view, -1, 60);
  gtk_container_add(GTK_CONTAINER(frame), dlg->text_view);
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);

  dlg->ok_button = gtk_button_new_with_label(_("OK"));
  GTK_WIDGET_SET_FLAGS(dlg->ok_button, GTK_CAN_DEFAULT);
  g_signal_connect(dlg->ok_button, "clicked", G_CALLBACK(text_ok_callback), nullptr);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->action_area), dlg->ok_button, TRUE, TRUE, 0);
  dlg->cancel_button = gtk_button_new_with_label(_("Cancel"));
  GTK_WIDGET_SET_FLAGS(dlg->cancel_button, GTK_CAN_DEFAULT);
  g_signal_connect(dlg->cancel_button, "clicked", G_CALLBACK(text_cancel_callback), nullptr);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(shell)->action_area), dlg->cancel_button, TRUE, TRUE, 0);
  // This works only because the button was flagged as able to be the default above, and it is what
  // Return in the font entry activates.
  gtk_widget_grab_default(dlg->ok_button);
  // Only the contents are shown here. The shell stays hidden until the press handler shows it.
  gtk_widget_show_all(GTK_DIALOG(shell)->vbox);
  gtk_widget_show_all(GTK_DIALOG(shell)->action_area);
  // Set before the list is filled: in browse mode the first row added is selected at once, and
  // font_row_selected then reaches for this pointer to put that name into the entry.
  text_tool_dialog = dlg;
  fill_font_list(GTK_CLIST(dlg->font_list));
  widgets_ports().dialogs.add(shell);
  return dlg;
}

// ---- The tool ----

void text_options_reset() {
  // Only the widgets are set; their change signals carry the defaults on into the option fields.
  TextOptions* o = text_options;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->antialias_w), o->antialias_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->border_w), o->border_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->use_dynamic_text_w), o->use_dynamic_text_d);
}

TextOptions* text_options_new() {
  auto* o = g_new0(TextOptions, 1);
  tool_options_init(&o->tool_options, _("Text Tool Options"), text_options_reset);
  o->antialias = o->antialias_d = TRUE;
  o->border = o->border_d = 0;
  o->use_dynamic_text = o->use_dynamic_text_d = FALSE;
  GtkWidget* vbox = o->tool_options.main_vbox;
  o->antialias_w = gtk_check_button_new_with_label(_("Antialiasing"));
  // Set before the handler is connected, to match the field already holding TRUE.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->antialias_w), TRUE);
  g_signal_connect(o->antialias_w, "toggled", G_CALLBACK(tool_options_toggle_update), &o->antialias);
  gtk_box_pack_start(GTK_BOX(vbox), o->antialias_w, FALSE, FALSE, 0);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 4);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Border:"));
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  // The lower limit of 0 means that text made with the tool is always cropped; a negative border
  // can come only from other callers of text_render.
  o->border_w = gtk_adjustment_new(0, 0, 32767, 1, 50, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(o->border_w), 1, 0);
  gtk_widget_set_size_request(spin, 75, -1);
  g_signal_connect(o->border_w, "value_changed", G_CALLBACK(tool_options_int_adjustment_update),
                   &o->border);
  gtk_box_pack_start(GTK_BOX(hbox), spin, TRUE, TRUE, 0);
  GtkWidget* sep = gtk_hseparator_new();
  gtk_box_pack_start(GTK_BOX(vbox), sep, FALSE, FALSE, 0);
  o->use_dynamic_text_w = gtk_check_button_new_with_label(_("Use Dynamic Text"));
  g_signal_connect(o->use_dynamic_text_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->use_dynamic_text);
  gtk_box_pack_start(GTK_BOX(vbox), o->use_dynamic_text_w, FALSE, FALSE, 0);
  // The links form a chain from the dynamic text button through the antialias button and the
  // border label to the spin button. Those are the controls that dynamic text does not use.
  gtk_object_set_data(GTK_OBJECT(o->use_dynamic_text_w), "inverse_sensitive", o->antialias_w);
  gtk_object_set_data(GTK_OBJECT(o->antialias_w), "inverse_sensitive", label);
  gtk_object_set_data(GTK_OBJECT(label), "inverse_sensitive", spin);
  gtk_widget_show_all(vbox);
  return o;
}

gboolean floating_under(QDisplay* d, int x, int y) {
  KespLayer* layer = kesp_image_pick_correlate_layer(d->image, x, y);
  return layer && layer_is_floating_sel(layer);
}

void text_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* tt = static_cast<TextTool*>(tool->private_);
  // Stored on every press, so OK renders at the place and in the display clicked last, even if the
  // dialog was already open.
  tt->display = DisplayHandle(d);
  tool->state = ACTIVE;
  tool->display = d;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &tt->click_x, &tt->click_y, TRUE,
                              FALSE);
  // A press on a floating selection drags it instead of asking for new text, so text just placed
  // can be moved straight away.
  if (floating_under(d, tt->click_x, tt->click_y)) {
    edit_select_start(tool, d, event, EDIT_MOVE_LAYERS);
    return;
  }
  // The plug-in takes over from here, and the font dialog is not opened.
  if (text_options->use_dynamic_text) {
    text_call_runglyph(d);
    return;
  }
  // Built at the first press that needs it, since listing the server's fonts takes time.
  if (!text_tool_dialog) text_tool_dialog_new();
  if (!GTK_WIDGET_VISIBLE(text_tool_dialog->shell)) gtk_widget_show(text_tool_dialog->shell);
}

void text_button_release(Tool* tool, GdkEventButton*, QDisplay*) { tool->state = INACTIVE; }

void text_motion(Tool*, GdkEventMotion*, QDisplay*) {}

void text_cursor_update(Tool*, GdkEventMotion* event, QDisplay* d) {
  int x, y;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  // The same test as in the press, so the cursor tells beforehand whether a click will move or
  // write.
  qdisplay_install_tool_cursor(d, floating_under(d, x, y) ? kCursorFleur : kCursorXterm);
}

void text_control(Tool*, int action, QDisplay*) {
  // Halting hides the dialog but keeps it, together with the font and text entered.
  if (action == TOOL_HALT) hide_dialog();
}

}  // namespace

TextToolDialog* text_tool_dialog_get() { return text_tool_dialog; }

void text_call_runglyph(QDisplay* d) {
  // The procedure is looked up by name on each call, so a plug-in that is not there gives a
  // message and not a failure.
  ProcedureRecord* proc = procedural_db_lookup("plug_in_dynamic_text");
  if (!proc) {
    g_message(_("text_call_runglyph: runGlyph procedure lookup failed"));
    return;
  }
  KespDrawable* drawable = kesp_image_active_drawable(d->image);
  Argument args[3];
  args[0].arg_type = PDB_INT32;
  args[0].value.pdb_int = 0;
  args[1].arg_type = PDB_IMAGE;
  args[1].value.pdb_int = pdb_image_to_id(d->image);
  args[2].arg_type = PDB_DRAWABLE;
  // -1 tells the plug-in that there is no active drawable.
  args[2].value.pdb_int = drawable ? drawable_ID(drawable) : -1;
  plug_in_run(proc, args, 3, FALSE, TRUE, d->ID);
}

Tool* text_tool_new() {
  // The options are made for the first text tool and reused by later ones, which keeps the user's
  // settings; registering is repeated each time.
  if (!text_options) text_options = text_options_new();
  tools_register(TEXT, &text_options->tool_options);
  auto* tt = g_new0(TextTool, 1);
  the_text_tool = tt;
  auto* tool = g_new0(Tool, 1);
  tool->type = TEXT;
  tool->state = INACTIVE;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = tt;
  tool->button_press_func = text_button_press;
  tool->button_release_func = text_button_release;
  tool->motion_func = text_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = text_cursor_update;
  tool->control_func = text_control;
  return tool;
}

void text_tool_free(Tool* tool) {
  g_free(tool->private_);
  tool->private_ = nullptr;
  // The dialog outlives the tool. With this pointer cleared, its OK button does nothing until a
  // new text tool exists.
  the_text_tool = nullptr;
  hide_dialog();
}
