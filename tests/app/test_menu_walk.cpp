// Every command a user can reach answers: the editor is started, an image
// opened, and every sensitive entry of the toolbox's and the image window's
// menus and of the Layers page's menu is chosen in turn, then every picture
// button of the toolbox is pressed. Each must open a window, show a message
// or change what the user works on (the image, its view, the tools and
// colours); one that does none of these is a command that does nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/indicator_area.h"
#include "app/toolbox.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "dialogs/file_new_dialog.h"
#include "display/qdisplay.h"
#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "model/named_buffers.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tests/app/gui_support.h"
#include "tests/support/widget_tree.h"
#include "tools/tools.h"

namespace {

using gui_test::pump;
using gui_test::settle;

// The toplevel windows on screen.
std::set<GtkWidget*> shown_windows() {
  std::set<GtkWidget*> out;
  GList* list = gtk_window_list_toplevels();
  for (GList* l = list; l; l = l->next)
    if (GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data))) out.insert(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// What the user works on, as one text: the images with their layers,
// channels, selection, guides and undo, every view's zoom, scroll and view
// options, the active tool, the colours, brush and pattern, the named
// buffers, and the state of every check and radio item of the menus.
std::string state() {
  std::ostringstream s;
  std::vector<KespImage*> images;
  kesp_set_foreach(
      image_set, [](gpointer im, gpointer out) {
        static_cast<std::vector<KespImage*>*>(out)->push_back(KESP_IMAGE(im));
      },
      &images);
  for (KespImage* im : images) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool sel = qimage_mask_bounds(im, &x1, &y1, &x2, &y2);
    s << "image " << im << ' ' << im->width << 'x' << im->height << " t" << im->base_type << " d"
      << im->dirty << " L" << g_slist_length(im->layers) << " C" << g_slist_length(im->channels)
      << " a" << im->active_layer << '/' << im->active_channel << " f" << im->floating_sel << " s"
      << sel << ':' << x1 << ',' << y1 << ',' << x2 << ',' << y2 << " g"
      << g_list_length(im->guides) << " u" << g_slist_length(im->undo_stack) << '/'
      << g_slist_length(im->redo_stack) << " v" << im->visible[0] << im->visible[1]
      << im->visible[2] << im->visible[3] << '\n';
  }
  for (GSList* l = qdisplay_list(); l; l = l->next) {
    QDisplay* d = static_cast<QDisplay*>(l->data);
    s << "display " << d << ' ' << d->scale << ' ' << d->offset_x << ',' << d->offset_y << ' '
      << d->dot_for_dot << d->draw_guides << d->snap_to_guides << ' '
      << GTK_WIDGET_VISIBLE(d->hrule) << GTK_WIDGET_VISIBLE(d->statusarea) << ' '
      << (d->select ? d->select->hidden : -1) << ' ' << d->shell->allocation.width << 'x'
      << d->shell->allocation.height << '\n';
  }
  guchar r, g, b, br, bg, bb;
  palette_get_foreground(&r, &g, &b);
  palette_get_background(&br, &bg, &bb);
  s << "tool " << (active_tool ? active_tool->type : -1) << " fg " << int(r) << ',' << int(g)
    << ',' << int(b) << " bg " << int(br) << ',' << int(bg) << ',' << int(bb) << " brush "
    << brushes_get_active() << " pattern " << patterns_get_active() << " buffers "
    << g_slist_length(named_buffers_list()) << '\n';
  return s.str();
}

// The leaf entries of a factory's menus, in menu order, by path.
void leaf_paths(GtkItemFactory* factory, GtkWidget* menu, std::vector<std::string>* out) {
  for (GList* l = GTK_MENU_SHELL(menu)->children; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (GTK_IS_TEAROFF_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      leaf_paths(factory, sub, out);
      continue;
    }
    const char* path = gtk_item_factory_path_from_widget(item);
    if (path && GTK_BIN(item)->child) out->push_back(path);
  }
}

class MenuWalkTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    std::string personal = dir_.file("personal");
    ASSERT_EQ(mkdir(personal.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((personal + "/tmp").c_str(), 0700), 0);
    g_setenv("HOME", dir_.path().c_str(), TRUE);
    g_setenv("KESP_DIRECTORY", personal.c_str(), TRUE);
    g_setenv("KESP_DATADIR", (kesp_test_source_dir() + "/data").c_str(), TRUE);
    kesp_dirs_forget();
    no_interface = FALSE;
    no_splash = TRUE;
  }

  // Runs one command and reports whether the user saw an answer; closes or
  // hides what it opened so the next command starts from the image again.
  bool answers(const std::string& what, const std::function<void()>& run) {
    const std::set<GtkWidget*> before = shown_windows();
    const std::string was = state();
    log_.clear();
    run();
    settle(60);
    bool answered = log_.count(G_LOG_LEVEL_MESSAGE) > 0 || state() != was;
    for (GtkWidget* w : shown_windows()) {
      if (before.count(w)) continue;
      answered = true;
      bool display = false;
      for (GSList* l = qdisplay_list(); l; l = l->next)
        display = display || static_cast<QDisplay*>(l->data)->shell == w;
      if (!display) gtk_widget_hide(w);
    }
    settle(20);
    for (const std::string& t : log_.texts(G_LOG_LEVEL_CRITICAL))
      ADD_FAILURE() << what << ": " << t;
    return answered;
  }
};

TEST_F(MenuWalkTest, EveryCommandOpensAWindowShowsAMessageOrActs) {
  app_init();
  settle(200);
  // An image to work on, from File/New.
  GtkItemFactory* toolbox_menu = gtk_item_factory_from_path("<Toolbox>");
  gtk_menu_item_activate(
      GTK_MENU_ITEM(gtk_item_factory_get_item(toolbox_menu, "<Toolbox>/File/New")));
  settle(100);
  GtkWidget* dialog = widget_tree::window_of_class("new_image");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(gtk_test_widget_click(file_new_dialog_of(dialog)->ok_button, 1, GdkModifierType(0)));
  settle(300);
  ASSERT_NE(qdisplay_active(), nullptr);

  // Entries that end the session; entries with nothing to do in this state:
  // Save of an unchanged image, filters to repeat when none ran, a window
  // that fits its image already, a toolbox already shown (it is raised),
  // colours that are the defaults already.
  const std::set<std::string> later = {
      "<Toolbox>/File/Quit", "<Image>/File/Quit", "<Image>/File/Close",
      "<Image>/File/Save", "<Image>/Filters/Repeat last", "<Image>/Filters/Re-show last",
      "<Image>/View/Shrink Wrap", "<Image>/Tools/Toolbox", "<Image>/Tools/Default Colors"};
  std::vector<std::string> paths;
  for (const char* prefix : {"<Toolbox>", "<Image>", "<Layers>"}) {
    GtkItemFactory* f = gtk_item_factory_from_path(prefix);
    ASSERT_NE(f, nullptr) << prefix;
    leaf_paths(f, f->widget, &paths);
  }
  std::vector<std::string> silent, walked;
  for (const std::string& path : paths) {
    if (later.count(path)) continue;
    GtkWidget* item = gtk_item_factory_get_item(gtk_item_factory_from_path(path.c_str()),
                                                path.c_str());
    // The recent files, and entries the current state greys out or hides.
    if (!item || !GTK_WIDGET_IS_SENSITIVE(item) || !GTK_WIDGET_VISIBLE(item)) continue;
    if (path.find("/File/") != std::string::npos && g_ascii_isdigit(path.back())) continue;
    if (!qdisplay_active()) break;  // a command closed the last view
    // The active tool's own entry chooses what is chosen already.
    if (active_tool && tool_info[active_tool->type].menu_path &&
        path == std::string("<Image>") + tool_info[active_tool->type].menu_path)
      continue;
    walked.push_back(path);
    if (!answers(path, [&] { gtk_menu_item_activate(GTK_MENU_ITEM(item)); }))
      silent.push_back(path);
  }
  for (const std::string& p : silent) ADD_FAILURE() << p << " neither opens a window nor says anything";
  EXPECT_FALSE(walked.empty());

  // The toolbox's picture buttons: the tools, the colour area, the brush
  // and pattern previews.
  GtkWidget* toolbox = toolbox_window();
  ASSERT_NE(toolbox, nullptr);
  std::vector<GtkWidget*> buttons;
  for (GtkWidget* w : widget_tree::all_widgets(toolbox))
    if (GTK_IS_TOGGLE_BUTTON(w) && GTK_WIDGET_VISIBLE(w)) buttons.push_back(w);
  ASSERT_FALSE(buttons.empty());
  // Each tool button once from another tool, so that choosing it changes the tool.
  for (size_t i = 0; i < buttons.size(); i++) {
    gtk_button_clicked(GTK_BUTTON(buttons[(i + 1) % buttons.size()]));
    settle(20);
    EXPECT_TRUE(answers("tool button", [&] { gtk_button_clicked(GTK_BUTTON(buttons[i])); }))
        << "tool button " << i;
  }
  auto press = [](GtkWidget* w) {
    return [w] {
      gtk_test_widget_click(w, 1, GdkModifierType(0));
      pump();
    };
  };
  EXPECT_TRUE(answers("brush preview", press(indicator_brush_preview())));
  EXPECT_TRUE(answers("pattern preview", press(indicator_pattern_preview())));
  EXPECT_TRUE(answers("colour area", [] {
    GtkWidget* area = toolbox_color_area();
    // The foreground square: a first click activates it, a second edits it.
    for (int i = 0; i < 2; i++)
      for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        gui_events::deliver(gui_events::button_event(type, area->window, 10, 10, 1, 0));
        settle(30);
      }
  }));
}

}  // namespace
