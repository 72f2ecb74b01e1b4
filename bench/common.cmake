ombrelay_add_bench(bench_csv_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/common_csv_file.cpp
  DEPS ombrelay_csv_file)
