// The shear tool of the "Transform" row, on the transform core.
#pragma once

struct Tool;

Tool* shear_tool_new();
void shear_tool_free(Tool* tool);
