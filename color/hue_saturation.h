// The Hue-Saturation colour tool.
#pragma once

// Frees the tool's dialog at shut-down.
void hue_saturation_free();
