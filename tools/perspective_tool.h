// The perspective tool of the "Transform" row, on the transform core.
#pragma once

struct Tool;

Tool* perspective_tool_new();
void perspective_tool_free(Tool* tool);
