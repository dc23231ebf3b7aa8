// The "Image" group of internal procedures (54 records): images, their
// stacks, merging, properties and active items.
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void image_procedures_register();
