// The thirteen messages between the editor and its plug-ins: type numbers,
// payload records, their byte layouts, and one send operation per type.
//
// Every layout is fixed: the plug-in library reads and writes the same bytes.
// A payload read from a pipe belongs to its WireMessage until wire_destroy; a
// record handed to a send operation stays its caller's. A send succeeds only
// when both the message write and the flush succeed.
//
// Parameter lists carry no counts of their own for arrays: the element count
// of an array parameter is the value of the PDB_INT32 parameter just before
// it. An array that is not preceded by a PDB_INT32 has no count and travels
// as an empty array (a NULL pointer) both ways; a negative or huge count read
// from a pipe is a protocol error, like every bad length.
#pragma once

#include <glib.h>

#include "pdb/wire/wire.h"

enum {
  MSG_QUIT = 0,
  MSG_CONFIG = 1,
  MSG_TILE_REQ = 2,
  MSG_TILE_ACK = 3,
  MSG_TILE_DATA = 4,
  MSG_PROC_RUN = 5,
  MSG_PROC_RETURN = 6,
  MSG_TEMP_PROC_RUN = 7,
  MSG_TEMP_PROC_RETURN = 8,
  MSG_PROC_INSTALL = 9,
  MSG_PROC_UNINSTALL = 10,
  MSG_EXTENSION_ACK = 11,
  MSG_NOP = 12,
};

struct PlugInConfig {
  gint32 version;      // always 3
  gint32 tile_width;   // 64
  gint32 tile_height;  // 64
  gint32 shm_ID;       // -1: shared memory is never used
  gdouble gamma;
  gint8 install_cmap;
  gint8 use_xshm;         // held, not sent
  guint8 color_cube[4];   // only the first three are sent
  gint32 gdisp_ID;        // -1 for none
};

struct PlugInTileReq {
  gint32 drawable_ID;  // -1: the plug-in is about to send a tile
  gint32 tile_num;
  gint32 shadow;
};

struct PlugInTileData {
  gint32 drawable_ID;
  gint32 tile_num;
  gint32 shadow;
  gint32 bpp;
  gint32 width;
  gint32 height;
  gint32 use_shm;
  // width * height * bpp bytes when use_shm is 0, else NULL. The reader
  // allocates them; a writer's pointer stays the writer's.
  guint8* data;
};

// A parasite as it travels: same field order as the model's parasite record.
struct PlugInParasite {
  gchar* name;
  guint32 flags;
  guint32 size;
  gpointer data;
};

struct PlugInColor {
  guint8 red;
  guint8 green;
  guint8 blue;
};

union PlugInParamData {
  gint32 d_int32;
  gint16 d_int16;
  gint8 d_int8;
  gdouble d_float;
  gchar* d_string;
  gint32* d_int32array;
  gint16* d_int16array;
  gint8* d_int8array;
  gdouble* d_floatarray;
  gchar** d_stringarray;
  PlugInColor d_color;
  gint32 d_region;
  gint32 d_display;
  gint32 d_image;
  gint32 d_layer;
  gint32 d_channel;
  gint32 d_drawable;
  gint32 d_selection;
  gint32 d_boundary;
  gint32 d_path;
  PlugInParasite d_parasite;
  gint32 d_status;
};

// One parameter or return value; type is a PDBArgType number.
struct PlugInParam {
  gint32 type;
  PlugInParamData data;
};

// Payload of MSG_PROC_RUN, MSG_PROC_RETURN, MSG_TEMP_PROC_RUN and
// MSG_TEMP_PROC_RETURN. name may be NULL; params is NULL when nparams is 0.
struct PlugInProcRun {
  gchar* name;
  guint32 nparams;
  PlugInParam* params;
};

struct PlugInParamDef {
  gint32 type;
  gchar* name;
  gchar* description;
};

// Payload of MSG_PROC_INSTALL; any of the eight strings may be NULL.
struct PlugInProcInstall {
  gchar* name;
  gchar* blurb;
  gchar* help;
  gchar* author;
  gchar* copyright;
  gchar* date;
  gchar* menu_path;
  gchar* image_types;
  gint32 type;
  guint32 nparams;
  guint32 nreturn_vals;
  PlugInParamDef* params;
  PlugInParamDef* return_vals;
};

struct PlugInProcUninstall {
  gchar* name;
};

// Registers the handlers of types 0 to 12 with the wire layer.
void wire_messages_init();

[[nodiscard]] gboolean wire_send_quit(GIOChannel* channel);
[[nodiscard]] gboolean wire_send_config(GIOChannel* channel, PlugInConfig* config);
[[nodiscard]] gboolean wire_send_tile_req(GIOChannel* channel, PlugInTileReq* tile_req);
[[nodiscard]] gboolean wire_send_tile_ack(GIOChannel* channel);
[[nodiscard]] gboolean wire_send_tile_data(GIOChannel* channel, PlugInTileData* tile_data);
[[nodiscard]] gboolean wire_send_proc_run(GIOChannel* channel, PlugInProcRun* proc_run);
[[nodiscard]] gboolean wire_send_proc_return(GIOChannel* channel, PlugInProcRun* proc_return);
[[nodiscard]] gboolean wire_send_temp_proc_run(GIOChannel* channel, PlugInProcRun* proc_run);
[[nodiscard]] gboolean wire_send_temp_proc_return(GIOChannel* channel, PlugInProcRun* proc_return);
[[nodiscard]] gboolean wire_send_proc_install(GIOChannel* channel, PlugInProcInstall* proc_install);
[[nodiscard]] gboolean wire_send_proc_uninstall(GIOChannel* channel, PlugInProcUninstall* proc_uninstall);
[[nodiscard]] gboolean wire_send_extension_ack(GIOChannel* channel);
[[nodiscard]] gboolean wire_send_nop(GIOChannel* channel);

// Reads a parameter list: a new array (NULL for a count of 0) and its count.
// On failure nothing is stored that needs freeing (*params NULL, *nparams 0).
[[nodiscard]] gboolean wire_read_params(GIOChannel* channel, PlugInParam** params, guint32* nparams);
[[nodiscard]] gboolean wire_write_params(GIOChannel* channel, PlugInParam* params, guint32 nparams);
// Frees what the parameters own (a string array only when a PDB_INT32 count
// precedes it), then the array.
void wire_destroy_params(PlugInParam* params, guint32 nparams);
