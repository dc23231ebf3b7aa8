#include "display/image_render.h"

// STAND-IN: no tables until the renderer is built.
void render_setup(int, int) {}
// STAND-IN: nothing to free.
void render_free() {}
