// The "Channel" group of internal procedures (14 records).
#pragma once

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void channel_procedures_register();
