// The tool options window, one page per tool.
#pragma once

// Created with an interface at start-up, freed at shut-down.
void tool_options_dialog_new();
void tool_options_dialog_free();
