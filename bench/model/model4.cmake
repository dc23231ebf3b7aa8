# Whole-image operations: copy-on-write of edit buffers and duplicates,
# offset against a plain copy, resize and scale of a many-layer image.
kesp_add_bench(bench_whole_image SOURCES bench_whole_image.cpp LIBS kesp_model)
