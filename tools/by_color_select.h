// The By Color Selection tool and its dialog.
#pragma once

struct KespImage;

// Makes the image the one the dialog selects from (an undo step restored
// an image whose dialog is shown).
void by_color_select_set_image(KespImage* image);
