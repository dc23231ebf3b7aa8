// The scale tool of the "Transform" row, on the transform core.
#pragma once

struct Tool;

Tool* scale_tool_new();
void scale_tool_free(Tool* tool);
