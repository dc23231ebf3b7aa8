// The channels page of the layers and channels window on real widgets: rows
// by base type and after a conversion, component selection reaching the
// fill, auxiliary rows following several reorders, the eyes, the selection
// commands and their button variants, and the option dialogs, also when
// their row, channel or image goes while they are open.
#include "tests/dialogs/lc_fixture.h"

#include "color/convert/convert.h"
#include "dialogs/channels_dialog.h"
#include "model/channel_ops.h"
#include "model/global_edit.h"
#include "model/image_mask.h"
#include "widgets/color_panel.h"
#include "widgets/kesp_ui.h"
#include "tests/support/widget_tree.h"

using namespace lc_test;

namespace {

class ChannelsDialogTest : public LcDialogTest {
 protected:
  void SetUp() override {
    LcDialogTest::SetUp();
    channels_off.clear();
  }
  KespChannel* add_channel(KespImage* im, const char* name, int position = -1) {
    // New channels go on top and become active; the tests choose the active one.
    KespChannel* c = channel_new(im, im->width, im->height, name, 128, nullptr);
    kesp_image_add_channel(im, c, position);
    kesp_image_unset_active_channel(im);
    return c;
  }
  void show_channels_page(KespImage* im) {
    open(im);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(lc_dialog->notebook), 1);
    settle(100);
  }
  static std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (GSList* l = channelsD->rows; l; l = l->next)
      out.push_back(gtk_label_get_text(GTK_LABEL(static_cast<ChannelRow*>(l->data)->label)));
    return out;
  }
  // The list's items in their order, as the rows they show.
  static std::vector<std::string> list_labels() {
    std::vector<std::string> out;
    for (GtkWidget* item : widget_driver::children(channelsD->list)) {
      auto* row = static_cast<ChannelRow*>(gtk_object_get_user_data(GTK_OBJECT(item)));
      out.push_back(gtk_label_get_text(GTK_LABEL(row->label)));
    }
    return out;
  }
  static ChannelRow* row_at(int i) {
    return static_cast<ChannelRow*>(g_slist_nth_data(channelsD->rows, i));
  }
  static bool selected(ChannelRow* row) { return GTK_WIDGET_STATE(row->list_item) == GTK_STATE_SELECTED; }
  static bool off(const char* path) {
    return std::find(channels_off.begin(), channels_off.end(), path) != channels_off.end();
  }
  static GtkWidget* window_of_class(const char* name) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWindow* w = GTK_WINDOW(l->data);
      if (w->wmclass_name && strcmp(w->wmclass_name, name) == 0 && GTK_WIDGET_VISIBLE(w))
        found = GTK_WIDGET(w);
    }
    g_list_free(all);
    return found;
  }
  // The dialog's one entry: the channel's name.
  static GtkWidget* name_entry(GtkWidget* dialog) {
    for (GtkWidget* w : widget_tree::all_widgets(dialog))
      if (GTK_IS_ENTRY(w)) return w;
    return nullptr;
  }
  static GtkWidget* button_labelled(GtkWidget* dialog, const char* text) {
    for (GtkWidget* w : widget_driver::children(GTK_DIALOG(dialog)->action_area))
      for (GtkWidget* b : GTK_IS_BUTTON(w) ? std::vector<GtkWidget*>{w} : widget_driver::children(w))
        if (GTK_IS_BUTTON(b) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(b)), text) == 0) return b;
    return nullptr;
  }
};

TEST(ChannelsRules, SensitivityTable) {
  struct Case {
    gboolean no_floating, aux_active;
    bool new_, stack, selection;  // New; Raise/Lower/Duplicate/Delete; the four selection ones
  } cases[] = {
      {TRUE, FALSE, true, false, false},
      {TRUE, TRUE, true, true, true},
      {FALSE, FALSE, false, false, false},
      {FALSE, TRUE, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "F " << c.no_floating << " X " << c.aux_active);
    EXPECT_EQ(channels_command_sensitive(CHANNELS_NEW, c.no_floating, c.aux_active), c.new_);
    for (int cmd : {CHANNELS_RAISE, CHANNELS_LOWER, CHANNELS_DUPLICATE, CHANNELS_DELETE})
      EXPECT_EQ(channels_command_sensitive(cmd, c.no_floating, c.aux_active), c.stack) << cmd;
    for (int cmd : {CHANNELS_TO_SELECTION, CHANNELS_ADD_TO_SELECTION, CHANNELS_SUB_FROM_SELECTION,
                    CHANNELS_INTERSECT_WITH_SELECTION})
      EXPECT_EQ(channels_command_sensitive(cmd, c.no_floating, c.aux_active), c.selection) << cmd;
  }
  EXPECT_EQ(channels_selection_op_of_modifier(OPS_BUTTON_MODIFIER_NONE), REPLACE);
  EXPECT_EQ(channels_selection_op_of_modifier(OPS_BUTTON_MODIFIER_SHIFT), ADD);
  EXPECT_EQ(channels_selection_op_of_modifier(OPS_BUTTON_MODIFIER_CTRL), SUB);
  EXPECT_EQ(channels_selection_op_of_modifier(OPS_BUTTON_MODIFIER_ALT), INTERSECT);
  EXPECT_EQ(channels_selection_op_of_modifier(OPS_BUTTON_MODIFIER_SHIFT_CTRL), INTERSECT);
  // 50 on the scale is 127; the ends are exact.
  EXPECT_EQ(channels_dialog_opacity_from_scale(50), 127);
  EXPECT_EQ(channels_dialog_opacity_from_scale(0), 0);
  EXPECT_EQ(channels_dialog_opacity_from_scale(100), 255);
}

TEST_F(ChannelsDialogTest, RowsComponentsAndConversion) {
  KespImage* a = image(120, 80);
  KespLayer* L = add_layer(a, "L", 0, 0, RGB_GIMAGE);
  kesp_drawable_fill(KESP_DRAWABLE(L), 10, 10, 10, 255);
  add_channel(a, "Saved 2");
  KespChannel* s1 = add_channel(a, "Saved 1");
  show_channels_page(a);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Red", "Green", "Blue", "Saved 1", "Saved 2"}));
  EXPECT_EQ(list_labels(), labels());
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(selected(row_at(i))) << i;
    EXPECT_EQ(row_at(i)->ID, 268435456 + i);
  }
  EXPECT_EQ(row_at(3)->ID, drawable_ID(KESP_DRAWABLE(s1)));
  EXPECT_FALSE(selected(row_at(3)));
  EXPECT_TRUE(off("/Raise Channel")) << "no auxiliary channel active";
  EXPECT_FALSE(off("/New Channel"));
  settle(50);
  widget_driver::screenshot("channels_rgb.png");

  // Unselecting Green keeps the fill off green.
  gtk_list_unselect_child(GTK_LIST(channelsD->list), row_at(1)->list_item);
  EXPECT_FALSE(kesp_image_get_component_active(a, GREEN_CHANNEL));
  EXPECT_TRUE(kesp_image_get_component_active(a, RED_CHANNEL));
  ASSERT_TRUE(edit_fill(a, KESP_DRAWABLE(L)));
  const auto px = pixel_access::read_pixel(KESP_DRAWABLE(L)->tiles, 5, 5);
  EXPECT_NE(px[0], 10) << "red filled";
  EXPECT_EQ(px[1], 10) << "green untouched";
  lc_dialog_flush();
  EXPECT_FALSE(selected(row_at(1))) << "the flush keeps the component's state";

  // An auxiliary channel made active: component rows insensitive.
  gtk_list_select_child(GTK_LIST(channelsD->list), row_at(3)->list_item);
  EXPECT_EQ(kesp_image_get_active_channel(a), s1);
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(row_at(0)->list_item));
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(row_at(3)->list_item));
  EXPECT_FALSE(off("/Raise Channel"));
  EXPECT_EQ(GTK_LIST(layersD->list)->selection, nullptr) << "no layer row selected";

  // RGB to grey: one "Gray" row at the next flush.
  convert_to_grayscale(a);
  lc_dialog_flush();
  EXPECT_EQ(labels(), (std::vector<std::string>{"Gray", "Saved 1", "Saved 2"}));
  EXPECT_EQ(list_labels(), labels());
  EXPECT_EQ(row_at(0)->ID, 268435456 + GRAY_CHANNEL);
}

TEST_F(ChannelsDialogTest, SeveralReordersBeforeOneFlush) {
  KespImage* a = image(40, 40);
  add_layer(a, "L");
  KespChannel* A = add_channel(a, "A", 0);
  KespChannel* B = add_channel(a, "B", 1);
  KespChannel* C = add_channel(a, "C", 2);
  show_channels_page(a);
  ASSERT_EQ(labels(), (std::vector<std::string>{"Red", "Green", "Blue", "C", "B", "A"}));
  // [C, B, A] to [B, A, C], an addition on top, one flush: one pass of
  // moves would not sort it.
  kesp_image_lower_channel(a, C);
  kesp_image_lower_channel(a, C);  // B A C
  KespChannel* D = add_channel(a, "D");  // D B A C
  lc_dialog_flush();
  std::vector<std::string> want = {"Red", "Green", "Blue"};
  for (GSList* l = a->channels; l; l = l->next)
    want.push_back(channel_get_name(static_cast<KespChannel*>(l->data)));
  EXPECT_EQ(labels(), want);
  EXPECT_EQ(list_labels(), want);
  kesp_image_remove_channel(a, D);
  lc_dialog_flush();
  EXPECT_EQ(channel_widget_get_ID(D), nullptr);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Red", "Green", "Blue", "B", "A", "C"}));
  EXPECT_EQ(list_labels(), labels());
  (void)A;
  (void)B;
}

TEST_F(ChannelsDialogTest, EyesAndShiftClickExclusive) {
  KespImage* a = image(40, 40);
  add_layer(a, "L");
  KespChannel* A = add_channel(a, "A", 0);
  KespChannel* B = add_channel(a, "B", 1);
  KESP_DRAWABLE(A)->visible = KESP_DRAWABLE(B)->visible = TRUE;
  show_channels_page(a);
  const int flushes_before = flushes;
  // A plain click on Green's eye hides the component.
  click(row_at(1)->eye_area);
  EXPECT_FALSE(kesp_image_get_component_visible(a, GREEN_CHANNEL));
  EXPECT_GT(flushes, flushes_before);
  // Shift on A: only A of the auxiliary channels; components unchanged.
  ChannelRow* ra = channel_widget_get_ID(A);
  click(ra->eye_area, GDK_SHIFT_MASK);
  EXPECT_TRUE(KESP_DRAWABLE(A)->visible);
  EXPECT_FALSE(KESP_DRAWABLE(B)->visible);
  EXPECT_TRUE(kesp_image_get_component_visible(a, RED_CHANNEL));
  EXPECT_FALSE(kesp_image_get_component_visible(a, GREEN_CHANNEL));
  // Again: no other is visible, so all come back.
  click(ra->eye_area, GDK_SHIFT_MASK);
  EXPECT_TRUE(KESP_DRAWABLE(B)->visible);
  settle(50);
  widget_driver::screenshot("channels_eyes.png");
}

TEST_F(ChannelsDialogTest, ChannelToSelectionAndItsVariants) {
  KespImage* a = image(40, 40);
  add_layer(a, "L");
  KespChannel* c = add_channel(a, "c");
  channel_combine_rect(c, ADD, 0, 0, 20, 40);  // left half
  show_channels_page(a);
  kesp_image_set_active_channel(a, c);
  lc_dialog_flush();
  KespChannel* mask = kesp_image_get_mask(a);
  // The selection before each: the top half. Probe the four quarters.
  auto quarters = [&] {
    std::string s;
    for (auto [x, y] : {std::pair{5, 5}, {30, 5}, {5, 30}, {30, 30}})
      s += qimage_mask_value(a, x, y) ? '1' : '0';
    return s;
  };
  auto top_half = [&] {
    channel_clear(mask);
    channel_combine_rect(mask, ADD, 0, 0, 40, 20);
  };
  struct Case {
    void (*callback)(GtkWidget*, gpointer);
    guint state;  // for the button; 0 and the callback for the menu entry
    const char* want;
  } cases[] = {
      {channels_dialog_channel_to_sel_callback, 0, "1010"},
      {channels_dialog_add_channel_to_sel_callback, GDK_SHIFT_MASK, "1110"},
      {channels_dialog_sub_channel_from_sel_callback, GDK_CONTROL_MASK, "0100"},
      {channels_dialog_intersect_channel_with_sel_callback, GDK_MOD1_MASK, "1000"},
      {channels_dialog_intersect_channel_with_sel_callback, GDK_SHIFT_MASK | GDK_CONTROL_MASK,
       "1000"},
  };
  // The button box's fifth button with the modifiers held at the press.
  std::vector<GtkWidget*> buttons;
  for (GtkWidget* w : widget_driver::children(channelsD->vbox))
    if (GTK_IS_HBOX(w)) buttons = widget_driver::children(w);
  ASSERT_EQ(buttons.size(), 6u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.want);
    top_half();
    k.callback(nullptr, nullptr);
    EXPECT_EQ(quarters(), k.want) << "menu entry";
    top_half();
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(buttons[4]->window));
    e->button.state = k.state;
    e->button.button = 1;
    gtk_widget_event(buttons[4], e);
    gdk_event_free(e);
    gtk_button_clicked(GTK_BUTTON(buttons[4]));
    EXPECT_EQ(quarters(), k.want) << "button";
  }
}

TEST_F(ChannelsDialogTest, NewChannelOptionsAtFiftyGive127) {
  KespImage* a = image(40, 30);
  add_layer(a, "L");
  show_channels_page(a);
  GtkWidget* dialog = channels_dialog_new_channel_query(a);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(GTK_WINDOW(dialog)->wmclass_name, "new_channel_options");
  settle(100);
  widget_driver::screenshot("channels_new_channel.png");
  GtkWidget* ok = button_labelled(dialog, "OK");
  ASSERT_NE(ok, nullptr);
  gtk_button_clicked(GTK_BUTTON(ok));
  pump();
  ASSERT_EQ(g_slist_length(a->channels), 1u);
  KespChannel* c = static_cast<KespChannel*>(a->channels->data);
  EXPECT_EQ(c->opacity, 127);
  EXPECT_STREQ(channel_get_name(c), "New Channel");
  EXPECT_EQ(KESP_DRAWABLE(c)->width, 40);
  EXPECT_EQ(kesp_image_get_active_channel(a), c);
  ASSERT_NE(channel_widget_get_ID(c), nullptr) << "the flush made its row";
  EXPECT_EQ(window_of_class("new_channel_options"), nullptr);
}

TEST_F(ChannelsDialogTest, EditChannelAttributes) {
  KespImage* a = image(40, 30);
  add_layer(a, "L");
  KespChannel* c = add_channel(a, "c");
  show_channels_page(a);
  GtkWidget* dialog = channels_dialog_edit_channel_query(channel_widget_get_ID(c));
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(GTK_WINDOW(dialog)->wmclass_name, "edit_channel_atributes");
  GtkWidget* entry = name_entry(dialog);
  ASSERT_NE(entry, nullptr);
  gtk_entry_set_text(GTK_ENTRY(entry), "renamed");
  gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "OK")));
  pump();
  EXPECT_STREQ(channel_get_name(c), "renamed");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(channel_widget_get_ID(c)->label)), "renamed");
  EXPECT_EQ(c->opacity, 128) << "128 / 2.55 through the scale and back";
}

// The row flushed away, the channel or the image gone before OK.
TEST_F(ChannelsDialogTest, EditDialogOutlivesItsRowChannelOrImage) {
  KespImage* a = image(40, 30);
  add_layer(a, "L");
  KespChannel* c = add_channel(a, "c");
  show_channels_page(a);

  // Row gone with a flush, the channel kept by the undo: OK changes nothing.
  GtkWidget* dialog = channels_dialog_edit_channel_query(channel_widget_get_ID(c));
  kesp_image_remove_channel(a, c);
  lc_dialog_flush();
  EXPECT_EQ(channel_widget_get_ID(c), nullptr);
  gtk_entry_set_text(GTK_ENTRY(name_entry(dialog)),
                     "x");
  gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "OK")));
  pump();
  EXPECT_STREQ(channel_get_name(c), "c");
  EXPECT_EQ(window_of_class("edit_channel_atributes"), nullptr);

  // The channel dies (removed, its undo step dropped): the dialog closes
  // as Cancel.
  KespChannel* d = add_channel(a, "d");
  lc_dialog_flush();
  dialog = channels_dialog_edit_channel_query(channel_widget_get_ID(d));
  ASSERT_NE(dialog, nullptr);
  kesp_image_remove_channel(a, d);
  lc_dialog_flush();
  undo_free(a);
  pump();
  EXPECT_EQ(window_of_class("edit_channel_atributes"), nullptr);

  // The image closes under both dialogs.
  KespChannel* e = add_channel(a, "e");
  lc_dialog_flush();
  channels_dialog_edit_channel_query(channel_widget_get_ID(e));
  channels_dialog_new_channel_query(a);
  close_image(a);
  EXPECT_EQ(window_of_class("edit_channel_atributes"), nullptr);
  EXPECT_EQ(window_of_class("new_channel_options"), nullptr);
  EXPECT_EQ(channelsD->qimage, nullptr);
}

TEST_F(ChannelsDialogTest, FloatingSelectionMakesAuxiliaryRowsInsensitive) {
  KespImage* a = image(40, 40);
  KespLayer* L = add_layer(a, "L");
  add_channel(a, "c");
  show_channels_page(a);
  KespLayer* fs = layer_new(a, 8, 8, RGBA_GIMAGE, "float", 255, 0);
  floating_sel_attach(fs, KESP_DRAWABLE(L));
  lc_dialog_flush();
  EXPECT_FALSE(GTK_WIDGET_IS_SENSITIVE(row_at(3)->list_item));
  EXPECT_TRUE(GTK_WIDGET_IS_SENSITIVE(row_at(0)->list_item));
  for (const char* path :
       {"/New Channel", "/Raise Channel", "/Lower Channel", "/Duplicate Channel", "/Delete Channel"})
    EXPECT_TRUE(off(path)) << path;
}

// Components take no part in Shift: a Shift click on a component's eye
// changes no eye but redraws the image. A row that goes while its eye is
// pressed ends the press: the release that follows, on another eye, changes
// nothing.
TEST_F(ChannelsDialogTest, ShiftOnAComponentAndARowGoneMidPress) {
  KespImage* a = image(40, 40);
  add_layer(a, "L");
  KespChannel* A = add_channel(a, "A", 0);
  KespChannel* C = add_channel(a, "C", 1);
  KESP_DRAWABLE(A)->visible = FALSE;
  KESP_DRAWABLE(C)->visible = TRUE;
  show_channels_page(a);
  int before = flushes;
  click(row_at(0)->eye_area, GDK_SHIFT_MASK);
  EXPECT_GT(flushes, before);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  EXPECT_FALSE(KESP_DRAWABLE(A)->visible);
  EXPECT_TRUE(KESP_DRAWABLE(C)->visible);
  for (int c : {RED_CHANNEL, GREEN_CHANNEL, BLUE_CHANNEL})
    EXPECT_TRUE(kesp_image_get_component_visible(a, c)) << c;

  send(channel_widget_get_ID(C)->eye_area, GDK_BUTTON_PRESS);
  ASSERT_FALSE(KESP_DRAWABLE(C)->visible);
  kesp_image_remove_channel(a, C);
  lc_dialog_flush();
  pump();
  ASSERT_EQ(channel_widget_get_ID(C), nullptr);
  EXPECT_FALSE(gdk_pointer_is_grabbed());
  before = flushes;
  send(channel_widget_get_ID(A)->eye_area, GDK_BUTTON_RELEASE);
  pump();
  EXPECT_EQ(flushes, before);
  EXPECT_FALSE(KESP_DRAWABLE(A)->visible);
}

}  // namespace
