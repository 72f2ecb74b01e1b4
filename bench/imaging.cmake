ombrelay_add_bench(bench_imaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_shading.cpp
  DEPS ombrelay_imaging)
