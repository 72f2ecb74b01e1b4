ombrelay_add_bench(bench_tests_dma
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests_dma.cpp
  DEPS ombrelay_tests ombrelay_emulator_env ombrelay_emulator ombrelay_resources_ombrelay)
