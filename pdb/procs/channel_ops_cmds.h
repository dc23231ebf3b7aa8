// The "Channel Ops" group: offset and duplicate for plug-ins and scripts.
#pragma once

// Registers the two records, offset first. Called once at start-up by
// internal_procedures_init.
void channel_ops_procedures_register();
