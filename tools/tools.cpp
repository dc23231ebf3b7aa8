#include "tools/tools.h"

// STAND-IN: there are no tools yet.
void tools_select(int) {}

// STAND-IN: the menu columns of the tool table, until the tools are built.
ToolInfo tool_info[] = {
    {"Rect Select", "/Tools/Rect Select", "R", 0},
    {"Ellipse Select", "/Tools/Ellipse Select", "E", 1},
    {"Free Select", "/Tools/Free Select", "F", 2},
    {"Fuzzy Select", "/Tools/Fuzzy Select", "Z", 3},
    {"Bezier Select", "/Tools/Bezier Select", "B", 4},
    {"Intelligent Scissors", "/Tools/Intelligent Scissors", "I", 5},
    {"Move", "/Tools/Move", "M", 6},
    {"Magnify", "/Tools/Magnify", "<shift>M", 7},
    {"Crop & Resize", "/Tools/Crop & Resize", "<shift>C", 8},
    {"Transform", "/Tools/Transform", "<shift>T", 9},
    {"Transform", nullptr, nullptr, 10},
    {"Transform", nullptr, nullptr, 11},
    {"Transform", nullptr, nullptr, 12},
    {"Flip", "/Tools/Flip", "<shift>F", 13},
    {"Text", "/Tools/Text", "T", 14},
    {"Color Picker", "/Tools/Color Picker", "O", 15},
    {"Bucket Fill", "/Tools/Bucket Fill", "<shift>B", 16},
    {"Blend", "/Tools/Blend", "L", 17},
    {"Pencil", "/Tools/Pencil", "<shift>P", 18},
    {"Paintbrush", "/Tools/Paintbrush", "P", 19},
    {"Eraser", "/Tools/Eraser", "<shift>E", 20},
    {"Airbrush", "/Tools/Airbrush", "A", 21},
    {"Clone", "/Tools/Clone", "C", 22},
    {"Convolve", "/Tools/Convolve", "V", 23},
    {"Ink", "/Tools/Ink", "K", 24},
    {"By Color Select", "/Select/By Color...", nullptr, 25},
    {"Color Balance", "/Image/Colors/Color Balance", nullptr, 26},
    {"Brightness-Contrast", "/Image/Colors/Brightness-Contrast", nullptr, 27},
    {"Hue-Saturation", "/Image/Colors/Hue-Saturation", nullptr, 28},
    {"Posterize", "/Image/Colors/Posterize", nullptr, 29},
    {"Threshold", "/Image/Colors/Threshold", nullptr, 30},
    {"Curves", "/Image/Colors/Curves", nullptr, 31},
    {"Levels", "/Image/Colors/Levels", nullptr, 32},
    {"Histogram", "/Image/Histogram", nullptr, 33},
};
const int num_tools = int(sizeof(tool_info) / sizeof(tool_info[0]));
