// The native format's two procedures and their file-handler definitions.
#include "files/tvd.h"

#include "base/file_write.h"
#include "base/intl.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "pdb/plug_in_def.h"
#include "pdb/procedural_db.h"

namespace {

// Publishes loading and saving of the native format as two database procedures that double as file
// handlers. tvd_init fills two static definitions once, registers their procedure records and
// hands the definitions to the plug-in host. A call then reaches the matching marshal, which
// unpacks the argument array, runs tvd_load_image or tvd_save_image under the busy cursor, and
// packs the outcome into a return array built from the same definition.
const char tvd_author[] = "KESP developers";
const char tvd_date[] = "1995-1996";

ProcedureArgDef load_args[] = {
    {PDB_INT32, "dummy_param", "dummy parameter"},
    {PDB_STRING, "filename", "The name of the file to load"},
    {PDB_STRING, "raw_filename", "The name of the file to load"},
};
ProcedureArgDef load_values[] = {{PDB_IMAGE, "image", "Output image"}};
// Order and length both count: the save marshal picks the image from index 1 and the file name
// from index 3, and save_record states the length as 5.
ProcedureArgDef save_args[] = {
    {PDB_INT32, "dummy_param", "dummy parameter"},
    {PDB_IMAGE, "image", "Input image"},
    {PDB_DRAWABLE, "drawable", "Active drawable of input image"},
    {PDB_STRING, "filename", "The name of the file to save the image in"},
    {PDB_STRING, "raw_filename", "The name of the file to load"},
};

Argument* kesp_tvd_load_marshal(Argument* args);
Argument* kesp_tvd_save_marshal(Argument* args);

ProcedureRecord load_record() {
  return {"kesp_tvd_load",
          "loads file saved in the .tvd file format",
          "The tvd file format has been designed specifically for loading and saving tiled and "
          "layered images in the KESP. This procedure will load the specified file.",
          tvd_author,
          tvd_author,
          tvd_date,
          INTERNAL,
          3,
          load_args,
          1,
          load_values,
          {kesp_tvd_load_marshal}};
}
ProcedureRecord save_record() {
  return {"kesp_tvd_save",
          "saves file in the .tvd file format",
          "The tvd file format has been designed specifically for loading and saving tiled and "
          "layered images in the KESP. This procedure will save the specified image in the tvd "
          "file format.",
          tvd_author,
          tvd_author,
          tvd_date,
          INTERNAL,
          5,
          save_args,
          0,
          nullptr,
          {kesp_tvd_save_marshal}};
}

// The definitions hold their texts as their own copies (plug_in_def.h), so
// that a later registration naming these procedures may replace them.
PlugInProcDef load_def;
PlugInProcDef save_def;

// The busy cursor is on for the whole call, on every path.
struct BusyCursors {
  BusyCursors() { model_ports().display.add_busy_cursors(); }
  ~BusyCursors() { model_ports().display.remove_busy_cursors(); }
};

Argument* kesp_tvd_load_marshal(Argument* args) {
  BusyCursors busy;
  const char* filename = static_cast<const char*>(args[1].value.pdb_pointer);
  // What killed saves of this name left beside it goes first (a save sweeps
  // through the whole-file writer).
  if (filename) kesp_file_write_remove_leftovers_of(filename);
  KespImage* image = filename ? tvd_load_image(filename) : nullptr;
  Argument* result = procedural_db_return_args(&load_def.db_info, image != nullptr);
  // The one value declared in load_values sits at index 1, not 0. It is the image's id rather than
  // its pointer, and is set only after a successful load.
  if (image) result[1].value.pdb_int = pdb_image_to_id(image);
  return result;
}

Argument* kesp_tvd_save_marshal(Argument* args) {
  BusyCursors busy;
  KespImage* image = pdb_id_to_image(args[1].value.pdb_int);
  const char* filename = static_cast<const char*>(args[3].value.pdb_pointer);
  // Tested left to right, so an id without an image or a null name reports failure before
  // tvd_save_image is called.
  const bool success = image && filename && tvd_save_image(image, filename);
  return procedural_db_return_args(&save_def.db_info, success);
}

}  // namespace

PlugInProcDef* tvd_load_handler_def() { return &load_def; }
PlugInProcDef* tvd_save_handler_def() { return &save_def; }

void tvd_init() {
  // load_record sets this name, so it marks the first run. Filling the definitions again would
  // leak the strings duplicated below.
  if (!load_def.db_info.name) {
    load_def.menu_path = g_strdup("<Load>/TVD");
    load_def.extensions = g_strdup("tvd");
    load_def.prefixes = g_strdup("");
    // Offset 0, type string, then the text to match. The doubled backslash keeps \040 as an escape
    // in the stored string; octal 40 is 32, a space, giving the nine bytes "kesp tvd ".
    load_def.magics = g_strdup("0,string,kesp\\040tvd\\040");
    load_def.db_info = load_record();
    load_def.image_types_val = plug_in_image_types_parse(load_def.image_types);

    save_def.menu_path = g_strdup("<Save>/TVD");
    save_def.extensions = g_strdup("tvd");
    save_def.prefixes = g_strdup("");
    save_def.image_types = g_strdup("RGB*, GRAY*, INDEXED*");
    save_def.db_info = save_record();
    // Must follow the assignment of image_types, which it parses.
    save_def.image_types_val = plug_in_image_types_parse(save_def.image_types);
  }
  // Outside the first-run block, so a repeated start-up registers both records again.
  procedural_db_register(&load_def.db_info);
  procedural_db_register(&save_def.db_info);
  // Once in the host's list, even when start-up runs again (tests).
  if (!g_slist_find(proc_defs, &save_def)) plug_in_add_internal(&save_def);
  if (!g_slist_find(proc_defs, &load_def)) plug_in_add_internal(&load_def);
}
