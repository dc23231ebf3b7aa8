// The colour-selector registry and the colour notebook.
//
// A colour selector is three operations registered under a unique name; the
// built-in one registers as "KESP" (color_select.h), modules register more
// through the two functions below, which the module loader hands to every
// module in its host function table. A colour notebook is a dialog with one
// page per active selector that reports the chosen colour to its client.
//
// Ownership: the registry owns its entries and their names. A notebook owns
// its dialog window and its page records; each page holds one count in its
// selector's refs. A selector owns its selector data and frees it in `free`,
// which runs after its widget was destroyed with the dialog.
//
// An unregistered selector that pages still use stays listed but inactive
// (no page in new notebooks) until its last page is freed; it is then
// removed and its death callback runs. Main-loop thread only.
//
// Colours cross these interfaces as three ints 0..255; the notebook keeps
// only their low eight bits and hands the selectors the same reduced colour.
#pragma once

#include <gtk/gtk.h>

// A selector reports its new current colour.
using ColorSelectorCallback = void (*)(gpointer data, int r, int g, int b);

struct ColorSelectorMethods {
  // Builds the selector's widget showing the colour; stores its state in
  // *selector_data and calls callback(data, ...) on every user change.
  GtkWidget* (*new_)(int r, int g, int b, ColorSelectorCallback callback, gpointer data,
                     gpointer* selector_data);
  // Frees the state; the widget is already destroyed.
  void (*free)(gpointer selector_data);
  // Replaces the old colour, and with set_current the current one too.
  void (*setcolor)(gpointer selector_data, int r, int g, int b, int set_current);
};

// One registry entry; its address identifies the selector.
struct ColorSelectorInfo {
  char* name;
  GtkWidget* (*new_)(int r, int g, int b, ColorSelectorCallback callback, gpointer data,
                     gpointer* selector_data);
  void (*free)(gpointer selector_data);
  void (*setcolor)(gpointer selector_data, int r, int g, int b, int set_current);
  int refs;  // pages using it, over all open notebooks
  gboolean active;
  void (*death_callback)(gpointer data);
  gpointer death_data;
  ColorSelectorInfo* next;
};

// The registry's head: newest registration first; empty at program start.
extern ColorSelectorInfo* color_selectors;

// Registers a selector; the methods are copied. Null when a selector of that
// name (compared exactly) is still listed, active or awaiting removal.
gpointer kesp_color_selector_register(const char* name, ColorSelectorMethods* methods);
// Marks the selector inactive and keeps the callback; removes it at once
// when no page uses it (running the callback before returning). FALSE,
// after the warning "unknown color selector id %p", for an unknown id.
gboolean kesp_color_selector_unregister(gpointer id, void (*callback)(gpointer data),
                                        gpointer data);

enum ColorNotebookState {
  NOTEBOOK_STATE_OK = 0,      // first button: the current colour
  NOTEBOOK_STATE_CANCEL = 1,  // second button or window close: the old colour
  NOTEBOOK_STATE_UPDATE = 2,  // a page changed the colour (only with wants updates)
};

using ColorNotebookCallback = void (*)(int r, int g, int b, int state, gpointer client_data);

struct ColorNotebook;

// One selector shown in one notebook.
struct ColorSelectorInstance {
  ColorNotebook* color_notebook;
  ColorSelectorInfo* info;
  GtkWidget* widget;  // what the selector's new_ returned
  gpointer selector_data;
  ColorSelectorInstance* next;
};

struct ColorNotebook {
  GtkWidget* shell;
  GtkWidget* notebook;  // none when only one selector was registered
  int values[3];
  int orig_values[3];
  ColorNotebookCallback callback;
  gpointer client_data;
  int wants_updates;
  ColorSelectorInstance* selectors;  // most recently created first
  ColorSelectorInstance* cur_page;   // none when every listed selector was inactive
};

// A shown notebook on the colour, or null (after a critical message) when
// no selector is registered. The dialog never hides itself: the callback's
// owner hides or frees it.
ColorNotebook* color_notebook_new(int r, int g, int b, ColorNotebookCallback callback,
                                  gpointer client_data, int wants_updates);
void color_notebook_show(ColorNotebook* cnp);
void color_notebook_hide(ColorNotebook* cnp);
// Destroys the window, frees the pages (removing selectors that were
// waiting for their last page) and the notebook.
void color_notebook_free(ColorNotebook* cnp);
// The old colour becomes (r, g, b), and with set_current the current one
// too; only the active page's selector is told.
void color_notebook_set_color(ColorNotebook* cnp, int r, int g, int b, int set_current);

// The notebook's handlers: a page reports a colour; a tab was switched to.
void color_notebook_update_callback(gpointer data, int r, int g, int b);
void color_notebook_page_switch(GtkWidget* widget, gpointer page, guint page_num, gpointer data);
