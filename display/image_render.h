// The image renderer: draws projected images into the staging buffer.
#pragma once

// Builds the renderer's tables for the transparency checks' type and size
// (the settings "transparency-type" and "transparency-size"); render_free
// releases them at shut-down.
void render_setup(int check_type, int check_size);
void render_free();
