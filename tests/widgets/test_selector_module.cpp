// A colour-selector module for the tests, loaded with GModule the way the
// module loader loads modules: the host stores its function table into
// kesp_main_funcs, then calls module_init, which registers the selector
// under TEST_SELECTOR_NAME. module_unload unregisters it with the host's
// completion function as the death callback, so that the library stays
// open until the last page showing it is freed.
//
// The selector's widget is a box with a button "Pick" that reports the
// colour (12, 34, 56). test_selector_stats tells the tests what the host
// asked of it.
#include <gmodule.h>
#include <gtk/gtk.h>

#include "widgets/color_notebook.h"

#ifndef TEST_SELECTOR_NAME
#define TEST_SELECTOR_NAME "TestSel"
#endif

extern "C" {

struct ModuleDescription {
  gpointer shutdown_data;
  const char* purpose;
  const char* author;
  const char* version;
  const char* copyright;
  const char* date;
};

struct TestSelectorStats {
  int news, frees, setcolors;
  int last[4];  // r, g, b, set_current of the last setcolor
  int live;     // selector records not yet freed
};

G_MODULE_EXPORT gpointer kesp_main_funcs = nullptr;
G_MODULE_EXPORT void test_selector_stats(TestSelectorStats* out);
G_MODULE_EXPORT int module_init(ModuleDescription** description);
G_MODULE_EXPORT void module_unload(gpointer shutdown_data, void (*completed)(gpointer),
                                   gpointer completed_data);
}

namespace {

struct HostFunction {
  const char* name;
  gpointer function;
};

struct Selector {
  ColorSelectorCallback callback;
  gpointer data;
  int rgb[3];
};

TestSelectorStats stats;
gpointer selector_id = nullptr;

gpointer host_function(const char* name) {
  for (auto* f = static_cast<HostFunction*>(kesp_main_funcs); f && f->name; f++)
    if (g_strcmp0(f->name, name) == 0) return f->function;
  return nullptr;
}

void pick(GtkWidget*, gpointer data) {
  auto* s = static_cast<Selector*>(data);
  s->rgb[0] = 12, s->rgb[1] = 34, s->rgb[2] = 56;
  s->callback(s->data, 12, 34, 56);
}

GtkWidget* selector_new(int r, int g, int b, ColorSelectorCallback callback, gpointer data,
                        gpointer* selector_data) {
  auto* s = g_new0(Selector, 1);
  s->callback = callback;
  s->data = data;
  s->rgb[0] = r, s->rgb[1] = g, s->rgb[2] = b;
  stats.news++;
  stats.live++;
  *selector_data = s;
  GtkWidget* box = gtk_vbox_new(FALSE, 4);
  GtkWidget* label = gtk_label_new("Test selector");
  GtkWidget* button = gtk_button_new_with_label("Pick");
  gtk_signal_connect(GTK_OBJECT(button), "clicked", GTK_SIGNAL_FUNC(pick), s);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show(label);
  gtk_widget_show(button);
  return box;
}

void selector_free(gpointer selector_data) {
  stats.frees++;
  stats.live--;
  g_free(selector_data);
}

void selector_setcolor(gpointer selector_data, int r, int g, int b, int set_current) {
  auto* s = static_cast<Selector*>(selector_data);
  stats.setcolors++;
  stats.last[0] = r, stats.last[1] = g, stats.last[2] = b, stats.last[3] = set_current;
  if (set_current) s->rgb[0] = r, s->rgb[1] = g, s->rgb[2] = b;
}

ColorSelectorMethods methods = {selector_new, selector_free, selector_setcolor};

ModuleDescription description = {nullptr, "A colour selector for the tests", "KESP tests", "1.0",
                                 "none", "2024"};

}  // namespace

void test_selector_stats(TestSelectorStats* out) { *out = stats; }

int module_init(ModuleDescription** out) {
  using Register = gpointer (*)(const char*, ColorSelectorMethods*);
  auto reg = reinterpret_cast<Register>(host_function("kesp_color_selector_register"));
  if (!reg) return 1;
  selector_id = reg(TEST_SELECTOR_NAME, &methods);
  if (!selector_id) return 1;
  *out = &description;
  return 0;
}

void module_unload(gpointer, void (*completed)(gpointer), gpointer completed_data) {
  using Unregister = gboolean (*)(gpointer, void (*)(gpointer), gpointer);
  auto unreg = reinterpret_cast<Unregister>(host_function("kesp_color_selector_unregister"));
  unreg(selector_id, completed, completed_data);
  selector_id = nullptr;
}
