ombrelay_add_bench(bench_firmware
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/firmware_load.cpp
  DEPS ombrelay_firmware)
