ombrelay_add_bench(bench_emulator_memory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_memory.cpp
  DEPS ombrelay_emulator)
