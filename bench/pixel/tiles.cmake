# The tile store: region write and read passes under a small and a large
# cache limit, against memcpy and raw file I/O.
kesp_add_bench(bench_tiles SOURCES bench_tiles.cpp LIBS kesp_pixel)
