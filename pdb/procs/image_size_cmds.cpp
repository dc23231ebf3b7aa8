/*
 * Offers two procedures of the procedural database, one that changes an image's canvas and one
 * that resamples the whole image. Each record ties a name, help texts and an argument table to a
 * marshal function, which reads its arguments by their position in that table. The marshal turns
 * the id into an image, tests the size, leaves the work to the model and packs the outcome into
 * return values for its own record.
 */
#include "pdb/procs/image_size_cmds.h"

#include "model/image_size.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "pdb/procs/procedure_record.h"

static const char author_text[] = "KESP developers";

static ProcedureArgDef resize_inargs[] = {
    {PDB_IMAGE, "image", "The image"},
    {PDB_INT32, "new_width", "The canvas width, at least 1"},
    {PDB_INT32, "new_height", "The canvas height, at least 1"},
    {PDB_INT32, "offx", "Where the old content's left edge lands on the new canvas"},
    {PDB_INT32, "offy", "Where the old content's top edge lands on the new canvas"},
};

constinit ProcedureRecord image_resize_proc = internal_procedure(
    "kesp_image_resize",
    "Change the canvas size of an image",
    "Gives the image a canvas of the new width and height and moves its content by the offsets. "
    "Layers keep their size; channels and the selection get the new canvas. One undo step.",
    author_text,
    author_text,
    "2026",
    resize_inargs,
    {},
    kesp_image_resize_marshal);

static ProcedureArgDef scale_inargs[] = {
    {PDB_IMAGE, "image", "The image"},
    {PDB_INT32, "new_width", "The new width, at least 1"},
    {PDB_INT32, "new_height", "The new height, at least 1"},
};

constinit ProcedureRecord image_scale_proc = internal_procedure(
    "kesp_image_scale",
    "Resample a whole image to a new size",
    "Resamples every layer, layer mask and channel and the selection to the new size and moves "
    "the layers and guides in proportion. One undo step.",
    author_text,
    author_text,
    "2026",
    scale_inargs,
    {},
    kesp_image_scale_marshal);

Argument* kesp_image_resize_marshal(Argument* args) {
  KespImage* image = pdb_id_to_image(args[0].value.pdb_int);
  const int w = args[1].value.pdb_int, h = args[2].value.pdb_int;
  // An id without an image or a size below 1, such as 0 by 600, fails the call before the image is
  // touched. The offsets have no such test and may be negative.
  const bool success = image && w > 0 && h > 0;
  if (success) {
    kesp_display_port().add_busy_cursors_until_idle();
    kesp_image_resize(image, w, h, args[3].value.pdb_int, args[4].value.pdb_int);
  }
  // A refused call passes here too, so the caller gets return values with the failure status.
  return procedural_db_return_args(&image_resize_proc, success);
}

Argument* kesp_image_scale_marshal(Argument* args) {
  KespImage* image = pdb_id_to_image(args[0].value.pdb_int);
  const int w = args[1].value.pdb_int, h = args[2].value.pdb_int;
  const bool success = image && w > 0 && h > 0;
  if (success) {
    kesp_display_port().add_busy_cursors_until_idle();
    kesp_image_scale(image, w, h);
  }
  return procedural_db_return_args(&image_scale_proc, success);
}
