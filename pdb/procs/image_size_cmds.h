// The records of the image resize and scale procedures, for callers that
// register them on their own (the "Image" group registers them with its
// others; pdb/procs/qimage_cmds.cpp declares them).
#pragma once

#include "pdb/procedural_db.h"

extern ProcedureRecord& image_resize_proc;  // "kesp_image_resize"
extern ProcedureRecord& image_scale_proc;   // "kesp_image_scale"
