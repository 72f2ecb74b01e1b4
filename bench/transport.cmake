ombrelay_add_bench(bench_transport_roundtrip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_roundtrip.cpp
  DEPS ombrelay_transport ombrelay_emulator)
