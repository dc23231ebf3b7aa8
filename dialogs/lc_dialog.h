// The layers and channels dialog.
#pragma once

// Records the dialog's geometry and frees it; at shut-down.
void lc_dialog_free();
