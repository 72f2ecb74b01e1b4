ombrelay_add_bench(bench_line_reduction
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_line_reduction.cpp
  DEPS ombrelay_imaging ombrelay_scanner ombrelay_scsi ombrelay_emulator_env ombrelay_emulator
       ombrelay_transport ombrelay_ui)
