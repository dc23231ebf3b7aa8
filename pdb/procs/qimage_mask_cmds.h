// The "Image mask" group of internal procedures (17 records): an image's
// selection mask.
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void image_mask_procedures_register();
