kesp_add_bench(bench_filters SOURCES bench_filters.cpp LIBS kesp_pixel)
