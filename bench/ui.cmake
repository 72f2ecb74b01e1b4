ombrelay_add_bench(bench_ui_pump
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_pump.cpp
  DEPS ombrelay_ui)
