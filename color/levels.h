// The Levels colour tool.
#pragma once

// Frees the tool's dialog at shut-down.
void levels_free();
