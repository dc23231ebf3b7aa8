// The tool table row by row, tool selection and its ids and pages, the
// pause/resume/halt control, the model's dirty re-initialisation.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bench/support/model_port.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "tests/support/kesp_test.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

// One expected entry of the tool table. A null text means the table itself must hold null there,
// as the three extra Transform rows and the dialog rows do.
struct Row {
  const char* name;
  const char* path;
  const char* accel;
  const char* desc;
  const char* help;
  // The two flags check presence only: whether icon_data and init_func are set, not what they
  // point to.
  bool icon;
  bool init;
};

// The table as the editor documents it.
const Row expected[34] = {
    {"Rect Select", "/Tools/Rect Select", "R", "Select rectangular regions", "ContextHelp/rect-select", true, false},
    {"Ellipse Select", "/Tools/Ellipse Select", "E", "Select elliptical regions", "ContextHelp/ellipse-select", true, false},
    {"Free Select", "/Tools/Free Select", "F", "Select hand-drawn regions", "ContextHelp/free-select", true, false},
    {"Fuzzy Select", "/Tools/Fuzzy Select", "Z", "Select contiguous regions", "ContextHelp/fuzzy-select", true, false},
    {"Bezier Select", "/Tools/Bezier Select", "B", "Select regions using Bezier curves", "ContextHelp/bezier-select", true, false},
    {"Intelligent Scissors", "/Tools/Intelligent Scissors", "I", "Select shapes from image", "ContextHelp/iscissors", true, false},
    {"Move", "/Tools/Move", "M", "Move layers & selections", "ContextHelp/move", true, false},
    {"Magnify", "/Tools/Magnify", "<shift>M", "Zoom in & out", "ContextHelp/magnify", true, false},
    {"Crop & Resize", "/Tools/Crop & Resize", "<shift>C", "Crop or resize the image", "ContextHelp/crop", true, false},
    {"Transform", "/Tools/Transform", "<shift>T", "Transform the layer or selection", "ContextHelp/rotate", true, false},
    {"Transform", nullptr, nullptr, nullptr, nullptr, false, false},
    {"Transform", nullptr, nullptr, nullptr, nullptr, false, false},
    {"Transform", nullptr, nullptr, nullptr, nullptr, false, false},
    {"Flip", "/Tools/Flip", "<shift>F", "Flip the layer or selection", "ContextHelp/flip", true, false},
    {"Text", "/Tools/Text", "T", "Add text to the image", "ContextHelp/text", true, false},
    {"Color Picker", "/Tools/Color Picker", "O", "Pick colors from the image", "ContextHelp/color-picker", true, false},
    {"Bucket Fill", "/Tools/Bucket Fill", "<shift>B", "Fill with a color or pattern", "ContextHelp/bucket-fill", true, false},
    {"Blend", "/Tools/Blend", "L", "Fill with a color gradient", "ContextHelp/gradient", true, false},
    {"Pencil", "/Tools/Pencil", "<shift>P", "Draw sharp pencil strokes", "ContextHelp/pencil", true, false},
    {"Paintbrush", "/Tools/Paintbrush", "P", "Paint fuzzy brush strokes", "ContextHelp/paintbrush", true, false},
    {"Eraser", "/Tools/Eraser", "<shift>E", "Erase to background or transparency", "ContextHelp/eraser", true, false},
    {"Airbrush", "/Tools/Airbrush", "A", "Airbrush with variable pressure", "ContextHelp/airbrush", true, false},
    {"Clone", "/Tools/Clone", "C", "Paint using patterns or image regions", "ContextHelp/clone", true, false},
    {"Convolve", "/Tools/Convolve", "V", "Blur or sharpen", "ContextHelp/convolve", true, false},
    {"Ink", "/Tools/Ink", "K", "Draw in ink", "ContextHelp/ink", true, false},
    {"By Color Select", "/Select/By Color...", nullptr, nullptr, nullptr, false, true},
    {"Color Balance", "/Image/Colors/Color Balance", nullptr, nullptr, nullptr, false, true},
    {"Brightness-Contrast", "/Image/Colors/Brightness-Contrast", nullptr, nullptr, nullptr, false, true},
    {"Hue-Saturation", "/Image/Colors/Hue-Saturation", nullptr, nullptr, nullptr, false, true},
    {"Posterize", "/Image/Colors/Posterize", nullptr, nullptr, nullptr, false, true},
    {"Threshold", "/Image/Colors/Threshold", nullptr, nullptr, nullptr, false, true},
    {"Curves", "/Image/Colors/Curves", nullptr, nullptr, nullptr, false, true},
    {"Levels", "/Image/Colors/Levels", nullptr, nullptr, nullptr, false, true},
    {"Histogram", "/Image/Histogram", nullptr, nullptr, nullptr, false, true},
};

// Lets two C strings be compared by content even when either is null, since building a std::string
// from a null pointer is undefined. Null and an empty text stay different.
std::string str(const char* s) { return s ? s : "(none)"; }

// The active tool, the tool table and the options dialog are globals that outlive a single test.
// Ids therefore carry on from test to test, and the tests compare them with an id read just before
// instead of with fixed numbers.
class ToolsTest : public KespTest {
 protected:
  // Runs once for the suite. The dialog comes before the first tools_select because the tools'
  // option pages are placed in its page box. Without a usable X display the assertion returns
  // first and no dialog is made.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    tool_options_dialog_new();
  }
  void SetUp() override {
    KespTest::SetUp();
    // Gives each test a live active_tool to start from, also after ControlTable, which ends with
    // none.
    tools_select(RECT_SELECT);
  }
};

TEST_F(ToolsTest, TableRowByRow) {
  // Has to stop the test on a mismatch: the loop runs to num_tools but indexes expected, which has
  // 34 entries.
  ASSERT_EQ(num_tools, 34);
  for (int i = 0; i < num_tools; i++) {
    SCOPED_TRACE("row " + std::to_string(i));
    const ToolInfo& r = tool_info[i];
    EXPECT_EQ(str(r.tool_name), str(expected[i].name));
    EXPECT_EQ(str(r.menu_path), str(expected[i].path));
    EXPECT_EQ(str(r.menu_accel), str(expected[i].accel));
    EXPECT_EQ(str(r.tool_desc), str(expected[i].desc));
    EXPECT_EQ(str(r.help_data), str(expected[i].help));
    EXPECT_EQ(r.icon_data != nullptr, expected[i].icon);
    EXPECT_EQ(r.init_func != nullptr, expected[i].init);
    // Other tests index tool_info by tool constants such as TEXT or MOVE, which works only while a
    // row's id is its index.
    EXPECT_EQ(r.tool_id, i);
    // Rows 9 to 12 share the one Transform button at position 9, so later rows move up by three:
    // Flip, row 13, sits at 10 and Histogram, row 33, at 30.
    EXPECT_EQ(r.toolbar_position, i <= 9 ? i : (i <= 12 ? 9 : i - 3));
    ASSERT_NE(r.new_func, nullptr);
    ASSERT_NE(r.free_func, nullptr);
  }
}

// Every row makes a complete tool of its own type with its page.
TEST_F(ToolsTest, EveryRowSelects) {
  for (int i = 0; i < num_tools; i++) {
    SCOPED_TRACE("row " + std::to_string(i));
    tools_select(i);
    ASSERT_NE(active_tool, nullptr);
    // Read again after each selection, because selecting replaces the tool of the previous row.
    Tool* t = active_tool;
    // The Transform rows make the type the transform options chose.
    EXPECT_EQ(t->type, i >= ROTATE && i <= PERSPECTIVE ? ROTATE : i);
    EXPECT_EQ(t->state, INACTIVE);
    EXPECT_EQ(t->display, nullptr);
    // The selection tools and the scissors, Move, Magnify, Text, the picker and By Color
    // Select keep their state across image changes.
    const bool keeps = i <= FUZZY_SELECT || i == ISCISSORS || i == MOVE || i == MAGNIFY || i == TEXT ||
                       i == COLOR_PICKER || i == BY_COLOR_SELECT;
    // Checks one direction only: a tool outside the list must not have preserve set, while a
    // listed tool passes with either value.
    EXPECT_FALSE(t->preserve && !keeps);
    EXPECT_TRUE(t->button_press_func && t->button_release_func && t->motion_func &&
                t->arrow_keys_func && t->modifier_key_func && t->cursor_update_func &&
                t->control_func);
    // Stops here on null, since the next checks read through options.
    ASSERT_NE(tool_info[i].options, nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(tool_info[i].options->main_vbox));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(tool_options_title_label())),
                 tool_info[i].options->title);
  }
  // The transform rows share one page.
  EXPECT_EQ(tool_info[SCALE].options, tool_info[ROTATE].options);
  EXPECT_EQ(tool_info[PERSPECTIVE].options, tool_info[ROTATE].options);
}

TEST_F(ToolsTest, SameTypeTwiceGetsNextIdAndKeepsItsPage) {
  tools_select(FUZZY_SELECT);
  int id = active_tool->id;
  ToolOptions* options = tool_info[FUZZY_SELECT].options;
  // Counted before the second selection, so that a page added twice for the same tool would show
  // as a larger number.
  int pages = int(g_list_length(gtk_container_get_children(GTK_CONTAINER(tool_options_page_box()))));
  tools_select(FUZZY_SELECT);
  EXPECT_EQ(active_tool->id, id + 1);
  // The counter holds the next id to give out: if the first tool got 5, the second gets 6 and the
  // counter stands at 7.
  EXPECT_EQ(global_tool_ID, id + 2);
  EXPECT_EQ(tool_info[FUZZY_SELECT].options, options);
  EXPECT_EQ(gtk_widget_get_parent(options->main_vbox), tool_options_page_box());
  EXPECT_EQ(int(g_list_length(gtk_container_get_children(GTK_CONTAINER(tool_options_page_box())))),
            pages);
  // Only the active tool's page shows.
  tools_select(MOVE);
  // The page is hidden, not destroyed: the table keeps the options record, so the pointer taken
  // from the first selection can still be used.
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(options->main_vbox));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(tool_info[MOVE].options->main_vbox));
}

TEST_F(ToolsTest, DialogRowWithoutDisplayBecomesRectSelect) {
  // Both calls pass no display. Curves, whose row has an init_func, gives way to Rect Select;
  // Move, whose row has none, is made as asked.
  tools_initialize(CURVES, nullptr);
  EXPECT_EQ(active_tool->type, RECT_SELECT);
  tools_initialize(MOVE, nullptr);
  EXPECT_EQ(active_tool->type, MOVE);
}

TEST_F(ToolsTest, RegisterWithoutOptionsLogsAndKeepsTheRow) {
  // Whatever the row holds now must still be there after the refused call, so the comparison works
  // for a null too.
  ToolOptions* before = tool_info[TEXT].options;
  tools_register(TEXT, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "(tools_register): assertion `tool_options != NULL' failed."));
  EXPECT_EQ(tool_info[TEXT].options, before);
}

// ---- active_tool_control ----

std::vector<std::string> control_calls;

// Stands in for a tool's control function and changes nothing in the tool, so the state and count
// checked afterwards come from active_tool_control alone. The action indexes names directly:
// pause, resume and halt must be 0, 1 and 2, and other values must be filtered out before they get
// here.
void recording_control(Tool*, int action, QDisplay*) {
  static const char* names[] = {"pause", "resume", "halt"};
  control_calls.push_back(names[action]);
}

struct Step {
  // May be a value that is no known action; the table sends 7 and -1.
  int action;
  int on;  // 0: the tool's display, 1: another, 2: none
};

// The tool starts in initial_state and receives the steps in order; the last three fields are what
// must hold after the final step.
struct ControlCase {
  const char* what;
  int initial_state;
  std::vector<Step> steps;
  int state;
  // Signed, because a resume without a pause takes it to -1.
  int paused_count;
  // Only the actions passed on to the tool, which can be fewer than the steps.
  std::vector<std::string> calls;
};

// Pauses nest, and only the outermost pair reaches the tool. With two pauses and two resumes the
// count goes 1, 2, 1, 0, and the tool is called at the first pause and the last resume. A halt
// reaches the tool even while paused and leaves the count as it was.
TEST_F(ToolsTest, ControlTable) {
  const ControlCase cases[] = {
      {"two pauses, one resume", ACTIVE, {{TOOL_PAUSE, 0}, {TOOL_PAUSE, 0}, {TOOL_RESUME, 0}}, PAUSED, 1, {"pause"}},
      {"two pauses, two resumes", ACTIVE, {{TOOL_PAUSE, 0}, {TOOL_PAUSE, 0}, {TOOL_RESUME, 0}, {TOOL_RESUME, 0}}, ACTIVE, 0, {"pause", "resume"}},
      {"resume without a pause", ACTIVE, {{TOOL_RESUME, 0}}, ACTIVE, -1, {}},
      {"pause while inactive", INACTIVE, {{TOOL_PAUSE, 0}, {TOOL_RESUME, 0}}, INACTIVE, 0, {}},
      {"halt", ACTIVE, {{TOOL_HALT, 0}}, INACTIVE, 0, {"halt"}},
      {"halt while paused", ACTIVE, {{TOOL_PAUSE, 0}, {TOOL_HALT, 0}}, INACTIVE, 1, {"pause", "halt"}},
      {"pause for another display", ACTIVE, {{TOOL_PAUSE, 1}, {TOOL_RESUME, 1}}, ACTIVE, 0, {}},
      // The outline stays drawn on the tool's own display, so the tool must
      // stay ACTIVE for the next pause there to erase it.
      {"halt for another display", ACTIVE, {{TOOL_HALT, 1}, {TOOL_PAUSE, 0}}, PAUSED, 1, {"pause"}},
      {"halt for no display", ACTIVE, {{TOOL_HALT, 2}}, ACTIVE, 0, {}},
      {"other actions", ACTIVE, {{7, 0}, {-1, 0}}, ACTIVE, 0, {}},
  };
  // No QDisplay stands behind these two addresses: they may be compared with each other, but
  // nothing reached from here may read through them.
  QDisplay* own = reinterpret_cast<QDisplay*>(0x1000);
  QDisplay* other = reinterpret_cast<QDisplay*>(0x2000);
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tool for each case, so that a count left by the case before, such as the 1 after the
    // first, does not carry over.
    tools_select(MOVE);
    // Set after the selection, since the new tool arrives with a control function of its own.
    active_tool->control_func = recording_control;
    active_tool->display = own;
    active_tool->state = c.initial_state;
    control_calls.clear();
    for (const Step& s : c.steps)
      active_tool_control(s.action, s.on == 0 ? own : (s.on == 1 ? other : nullptr));
    EXPECT_EQ(active_tool->state, c.state);
    EXPECT_EQ(active_tool->paused_count, c.paused_count);
    EXPECT_EQ(control_calls, c.calls);
  }
  tools_free_active();
  active_tool_control(TOOL_HALT, own);  // no tool: nothing
}

// The image's "dirty" re-initialises the tool working on a display unless
// the tool preserves its state; another image's dirt re-initialises it
// without a display.
TEST_F(ToolsTest, DirtyReinitialisesOnlyWithoutPreserve) {
  // kesp_image_dirty belongs to the model and reaches the active tool through these ports, so they
  // are in place before the first image is marked dirty.
  replace_model_port(&ModelPorts::tools, tools_model_port());
  replace_model_port(&ModelPorts::display, qdisplays_model_port());
  qdisplays_follow_images();
  KespImage* image = qimage_new(8, 8, 0);
  KespImage* other = qimage_new(8, 8, 0);
  QDisplay* d = qdisplay_new_without_window(image, 0x101);

  tools_select(MOVE);
  // A freshly selected tool has no display, so it is tied to the image by hand. The preserve flag
  // is forced both ways below, which keeps the result independent of Move's own setting.
  active_tool->display = d;
  active_tool->preserve = TRUE;
  // The id shows whether the tool was rebuilt; a pointer would not, as a new tool may get the old
  // one's address.
  int id = active_tool->id;
  kesp_image_dirty(image);
  EXPECT_EQ(active_tool->id, id);

  active_tool->preserve = FALSE;
  kesp_image_dirty(image);
  EXPECT_EQ(active_tool->id, id + 1);
  EXPECT_EQ(active_tool->type, MOVE);

  // A dialog tool re-initialised for another image's dirt has no display
  // and becomes Rect Select.
  tools_select(LEVELS);
  // Levels is not among the tools that may preserve their state, so the flag needs no clearing
  // here. The display shows image while other is the one marked dirty, which leads to the same
  // fallback as initialising a dialog row with a null display.
  active_tool->display = d;
  kesp_image_dirty(other);
  EXPECT_EQ(active_tool->type, RECT_SELECT);

  reset_model_port(&ModelPorts::tools);
  qdisplay_remove_and_delete(d);
}

}  // namespace
