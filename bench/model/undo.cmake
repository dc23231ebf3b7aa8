# Undo memory of pixel records and the cost of merging with undo.
kesp_add_bench(bench_undo SOURCES bench_undo.cpp LIBS kesp_model)
