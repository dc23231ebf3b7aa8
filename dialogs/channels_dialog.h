// The channels page of the layers and channels window: the colour
// components of the window's image (Red, Green, Blue; Gray; Indexed) and
// then its auxiliary channels, each a row with an eye, a thumbnail and a
// name. Selected component rows are the components editing affects; a
// selected auxiliary row is the image's active channel.
//
// Like the layers page it listens to no image signal: channels_dialog_flush,
// which the window runs after every flush of the displays, compares the rows
// with the image. One page exists at a time (channelsD), owned by the
// window; the rows are owned by the page and each holds its channel. The
// option dialogs are modeless and own their records; each watches its image
// (and channel) and closes as Cancel when one dies.
#pragma once

#include <gtk/gtk.h>

#include "dialogs/lc_page.h"

struct KespImage;
struct KespChannel;
struct KespLayer;

// A row: the shared part (eye, list item, label, image, channel as
// drawable, thumbnail size) and the channel's or component's own.
struct ChannelRow : LcRow {
  GtkWidget* channel_preview;

  KespChannel* channel;  // the row's drawable, referenced by the row; none for a component
  GdkPixmap* channel_pixmap;
  int type;  // KespChannelType: a component, or AUXILLARY_CHANNEL
  int ID;    // the channel's drawable ID; 268435456 + type for a component
};

// The page: the shared part (box, list, menu, thumbnail box, image, rows,
// the component rows first) and what the rows were built for.
struct ChannelsDialog : LcPage {
  GtkWidget* preview;  // grey preview buffer of preview-size square; none with previews off

  int component_count;  // 1 or 3
  int base_type;        // the base type the rows were built for
  int components[3];

  KespChannel* active_channel;
  KespLayer* floating_sel;
};

extern ChannelsDialog* channelsD;

// ---- Called by the layers and channels window; nothing without a page ----
GtkWidget* channels_dialog_create();  // a second call returns the same page
void channels_dialog_free();
void channels_dialog_update(KespImage* image);  // rebuild for another image
void channels_dialog_flush();
void channels_dialog_clear();

// The row showing the channel, or none.
ChannelRow* channel_widget_get_ID(KespChannel* channel);

// ---- Commands of the "<Channels>" menu and the buttons ----

enum ChannelsCommand {
  CHANNELS_NEW, CHANNELS_RAISE, CHANNELS_LOWER, CHANNELS_DUPLICATE, CHANNELS_TO_SELECTION,
  CHANNELS_ADD_TO_SELECTION, CHANNELS_SUB_FROM_SELECTION, CHANNELS_INTERSECT_WITH_SELECTION,
  CHANNELS_DELETE, CHANNELS_N_COMMANDS
};
// The "<Channels>" menu path of a command ("/Raise Channel").
const char* channels_command_path(int command);
// Whether the command is available: no_floating is F (no floating
// selection), aux_active is X (the active channel has a row and is an
// auxiliary channel).
gboolean channels_command_sensitive(int command, gboolean no_floating, gboolean aux_active);
// The ChannelOps (ADD, SUB, INTERSECT) of the Channel to Selection button's
// variant for the modifier held (OpsButtonModifier), or REPLACE.
int channels_selection_op_of_modifier(int modifier);

void channels_dialog_set_menu_sensitivity();

void channels_dialog_new_channel_callback(GtkWidget* w, gpointer data);
void channels_dialog_raise_channel_callback(GtkWidget* w, gpointer data);
void channels_dialog_lower_channel_callback(GtkWidget* w, gpointer data);
void channels_dialog_duplicate_channel_callback(GtkWidget* w, gpointer data);
void channels_dialog_delete_channel_callback(GtkWidget* w, gpointer data);
void channels_dialog_channel_to_sel_callback(GtkWidget* w, gpointer data);
void channels_dialog_add_channel_to_sel_callback(GtkWidget* w, gpointer data);
void channels_dialog_sub_channel_from_sel_callback(GtkWidget* w, gpointer data);
void channels_dialog_intersect_channel_with_sel_callback(GtkWidget* w, gpointer data);

// ---- Option dialogs; each returns its window (shown), or null ----

// The name and colour New Channel Options remembers between uses.
const char* channels_dialog_last_channel_name();
const guchar* channels_dialog_last_channel_color();
// Opacity 0..255 from the dialogs' 0..100 scale: truncation(255 × v) / 100.
int channels_dialog_opacity_from_scale(double value);

GtkWidget* channels_dialog_new_channel_query(KespImage* image);
GtkWidget* channels_dialog_edit_channel_query(ChannelRow* row);
