// The Curves colour tool.
#pragma once

// Frees the tool's dialog at shut-down.
void curves_free();
