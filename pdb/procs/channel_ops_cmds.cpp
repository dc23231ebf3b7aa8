#include "pdb/procs/channel_ops_cmds.h"

#include "model/channel_ops_offset.h"
#include "model/drawable.h"
#include "model/image_duplicate.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/procedure_record.h"

static const char author_text[] = "KESP developers";
static const char copyright_text[] = "KESP developers";

Argument* kesp_channel_ops_offset_marshal(Argument* args);
Argument* kesp_channel_ops_duplicate_marshal(Argument* args);

static ProcedureArgDef offset_inargs[] = {
    {PDB_DRAWABLE, "drawable", "The drawable to offset"},
    {PDB_INT32, "wrap_around", "wrap image around or fill vacated regions"},
    {PDB_INT32, "fill_type",
     "fill vacated regions of drawable with background or transparent: OFFSET_BACKGROUND (0) or "
     "OFFSET_TRANSPARENT (1)"},
    {PDB_INT32, "offset_x", "offset by this amount in X direction"},
    {PDB_INT32, "offset_y", "offset by this amount in Y direction"},
};

constinit ProcedureRecord channel_ops_offset_proc = internal_procedure(
    "kesp_channel_ops_offset",
    "Offset the drawable by the specified amounts in the X and Y directions",
    "This procedure offsets the specified drawable by the amounts specified by 'offset_x' and "
    "'offset_y'. If 'wrap_around' is set to TRUE, then portions of the drawable which are offset "
    "out of bounds are wrapped around. Alternatively, the undefined regions of the drawable can "
    "be filled with transparency or the background color, as specified by the 'fill_type' "
    "parameter.",
    author_text,
    copyright_text,
    "1997",
    offset_inargs,
    {},
    kesp_channel_ops_offset_marshal);

static ProcedureArgDef duplicate_inargs[] = {{PDB_IMAGE, "image", "The image"}};
static ProcedureArgDef duplicate_outargs[] = {
    {PDB_IMAGE, "new_image", "The new, duplicated image"}};

constinit ProcedureRecord channel_ops_duplicate_proc = internal_procedure(
    "kesp_channel_ops_duplicate",
    "Duplicate the specified image",
    "This procedure duplicates the specified image, copying all layers, channels, and image "
    "information.",
    author_text,
    copyright_text,
    "1997",
    duplicate_inargs,
    duplicate_outargs,
    kesp_channel_ops_duplicate_marshal);

Argument* kesp_channel_ops_offset_marshal(Argument* args) {
  KespDrawable* drawable = kesp_drawable_get_by_ID(args[0].value.pdb_int);
  const int wrap_around = args[1].value.pdb_int ? 1 : 0;
  const int fill_type = args[2].value.pdb_int;
  const bool success =
      drawable && (fill_type == OFFSET_BACKGROUND || fill_type == OFFSET_TRANSPARENT);
  if (success)
    channel_ops_offset(kesp_drawable_qimage(drawable), drawable, wrap_around, fill_type,
                       args[3].value.pdb_int, args[4].value.pdb_int);
  return procedural_db_return_args(&channel_ops_offset_proc, success);
}

Argument* kesp_channel_ops_duplicate_marshal(Argument* args) {
  KespImage* image = pdb_id_to_image(args[0].value.pdb_int);
  KespImage* copy = image ? channel_ops_duplicate(image) : nullptr;
  Argument* result = procedural_db_return_args(&channel_ops_duplicate_proc, copy != nullptr);
  if (copy) result[1].value.pdb_int = pdb_image_to_id(copy);
  return result;
}

void channel_ops_procedures_register() {
  procedural_db_register(&channel_ops_offset_proc);
  procedural_db_register(&channel_ops_duplicate_proc);
}
