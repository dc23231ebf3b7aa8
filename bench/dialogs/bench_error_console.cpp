// The error console under a long stream of messages: 10,000 appends of a
// 60-character message to the shown console (word wrap, the line cap, the
// text laid out and drawn once the loop is idle again), against the same
// appends to a bare GtkTextView in a shown window (the floor). Each
// iteration starts from an empty text.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "bench/support/own_xvfb.h"
#include "dialogs/error_console.h"

namespace {

const int kMessages = 10000;
const std::string kMessage = "Plug-in \"blurwave\" could not open /tmp/example-file.image";

void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

void clear(GtkWidget* view) {
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "", 0);
  pump();
}

void BM_ConsoleAppend10000(benchmark::State& state) {
  error_console_create_window();
  gtk_widget_show(error_console);
  pump();
  for (auto _ : state) {
    state.PauseTiming();
    clear(error_console_text);
    state.ResumeTiming();
    for (int i = 0; i < kMessages; i++) error_console_append(kMessage.c_str());
    pump();
  }
  gtk_widget_hide(error_console);
  pump();
}
BENCHMARK(BM_ConsoleAppend10000)->Unit(benchmark::kMillisecond);

void BM_BareTextViewAppend10000(benchmark::State& state) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 250, 300);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_widget_show_all(window);
  pump();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  const std::string line = kMessage + "\n";
  for (auto _ : state) {
    state.PauseTiming();
    clear(view);
    state.ResumeTiming();
    for (int i = 0; i < kMessages; i++) {
      GtkTextIter end;
      gtk_text_buffer_get_end_iter(buffer, &end);
      gtk_text_buffer_insert(buffer, &end, line.c_str(), int(line.size()));
    }
    pump();
  }
  gtk_widget_destroy(window);
  pump();
}
BENCHMARK(BM_BareTextViewAppend10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  OwnXvfb server(1024, 768, 24);
  if (server.display().empty()) return 1;
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  if (!gtk_init_check(&argc, &argv)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
