// The gradient editor's cost per motion of a handle drag with Instant
// update, on a server of its own, in one run:
// - the drag with two plug-in popups showing the dragged gradient (each
//   sends 256 samples to an internal callback procedure once per motion,
//   from the idle handler that coalesces the editor's change reports);
// - the same drag without popups;
// - ed_preview_render alone, the floor: the 600 colour lookups and the
//   preview rows every motion recomputes.
// Each motion is handled and then everything pending (exposures, the
// popups' sends) is run, so the figure is what a user waits for.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <vector>

#include "base/settings.h"
#include "bench/support/gui_events.h"
#include "bench/support/own_xvfb.h"
#include "pdb/procedural_db.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"

namespace {

constexpr int kSamples = 256;
long sends = 0;

Argument* callback_marshal(Argument* args);
ProcedureArgDef callback_args[] = {{PDB_STRING, "name", ""},
                                   {PDB_INT32, "length", ""},
                                   {PDB_FLOATARRAY, "samples", ""},
                                   {PDB_INT32, "closing", ""}};
ProcedureRecord callback_proc = {"bench_gradient_callback", "", "", "", "", "", INTERNAL,
                                 4, callback_args, 0, nullptr, {callback_marshal}};
Argument* callback_marshal(Argument*) {
  sends++;
  return procedural_db_return_args(&callback_proc, TRUE);
}

// Eight segments of every blending and colouring type.
void make_segments(Gradient* grad) {
  seg_free_segments(grad->segments);
  GradientSegment *first = nullptr, *last = nullptr;
  for (int i = 0; i < 8; i++) {
    GradientSegment* s = seg_new_segment();
    s->left = i / 8.0;
    s->right = i == 7 ? 1.0 : (i + 1) / 8.0;
    s->middle = s->left + (s->right - s->left) * 0.4;
    s->type = i % 5;
    s->color = i % 3;
    s->r0 = (i % 3) / 2.0, s->g1 = (i % 2), s->a1 = 0.5 + (i % 2) * 0.5;
    s->prev = last;
    (last ? last->next : first) = s;
    last = s;
  }
  grad->segments = first;
  grad->last_visited = nullptr;
}

GradientEditor* ed = nullptr;
guint32 clock_ms = 100000;

void strip_event(GdkEventType type, int x) {
  GdkEvent* e = type == GDK_MOTION_NOTIFY
                    ? gui_events::motion_event(ed->control->window, x, 5, GDK_BUTTON1_MASK)
                    : gui_events::button_event(type, ed->control->window, x, 5, 1, 0);
  if (type == GDK_MOTION_NOTIFY)
    e->motion.time = clock_ms;
  else
    e->button.time = clock_ms;
  clock_ms += 200;  // every motion counts as a live drag
  gui_events::deliver(e);
}

void drag(benchmark::State& state) {
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  gui_events::run_pending();
  const int handle_x = 300;  // the boundary at 0.5, between middles 0.45 and 0.55
  strip_event(GDK_BUTTON_PRESS, handle_x);
  const long before = sends;
  int step = 0;
  for (auto _ : state) {
    strip_event(GDK_MOTION_NOTIFY, handle_x - 10 + (step++ % 21));
    gui_events::run_pending();
  }
  strip_event(GDK_BUTTON_RELEASE, handle_x);
  gui_events::run_pending();
  state.counters["sends_per_motion"] =
      benchmark::Counter(double(sends - before) / double(state.iterations()));
}

void BM_HandleDragInstantTwoPopups(benchmark::State& state) {
  std::vector<GradientSelect*> popups;
  for (int i = 0; i < 2; i++) {
    GradientSelect* gsp = gradient_select_new("Bench popup", current_gradient->name);
    gsp->callback_name = g_strdup(callback_proc.name);
    gsp->sample_size = kSamples;
    gradient_select_active_dialogs = g_slist_prepend(gradient_select_active_dialogs, gsp);
    popups.push_back(gsp);
  }
  gui_events::run_pending();
  drag(state);
  for (GradientSelect* gsp : popups) gradient_select_close_callback(nullptr, gsp);
  gui_events::run_pending();
}

void BM_HandleDragInstantNoPopups(benchmark::State& state) { drag(state); }

void BM_PreviewRenderFloor(benchmark::State& state) {
  for (auto _ : state)
    ed_preview_render(ed, GRAD_PREVIEW_WIDTH, GRAD_PREVIEW_HEIGHT, 0.0, 1.0);
}

BENCHMARK(BM_HandleDragInstantTwoPopups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleDragInstantNoPopups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewRenderFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  OwnXvfb server(1024, 768, 24);
  if (server.display().empty()) return 1;
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  if (!gtk_init_check(&argc, &argv)) return 1;
  procedural_db_init();
  procedural_db_register(&callback_proc);
  gradients_init(TRUE);  // "Default" only; nothing is read or written
  make_segments(current_gradient);
  gradient_editor_create(TRUE);
  gui_events::settle(300, 10);
  ed = gradient_editor;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  current_gradient->dirty = FALSE;
  return 0;
}
