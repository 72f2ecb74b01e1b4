# The DMA test over a memory face against its baseline pass.
ombrelay_add_bench(bench_diagnostics_dma
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_dma.cpp
  DEPS ombrelay_diagnostics ombrelay_emulator_env ombrelay_emulator ombrelay_resources_ombrelay)

# The line graph view's draw and replay, and one tick of the sensor-line tool.
ombrelay_add_bench(bench_line_graph
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diagnostics_line_graph.cpp
  DEPS ombrelay_diagnostics ombrelay_app ombrelay_ui_qt ombrelay_emulator_env ombrelay_emulator
       ombrelay_resources_ombrelay)
