# The image projection against vips (a child process, one thread).
kesp_add_bench(bench_model SOURCES bench_model.cpp LIBS kesp_model)
