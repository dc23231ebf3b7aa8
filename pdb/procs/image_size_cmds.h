// The image resize and scale procedures: their records and marshals, which
// refuse a missing image and sizes below 1 before the model operations run.
// The "Image" group registers the records with its others.
#pragma once

#include "pdb/procedural_db.h"

extern ProcedureRecord image_resize_proc;  // "kesp_image_resize"
extern ProcedureRecord image_scale_proc;   // "kesp_image_scale"

Argument* kesp_image_resize_marshal(Argument* args);
Argument* kesp_image_scale_marshal(Argument* args);
