ombrelay_add_bench(bench_imaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_scan_read.cpp
  DEPS ombrelay_imaging ombrelay_scanner ombrelay_scsi ombrelay_emulator_env ombrelay_emulator
       ombrelay_transport ombrelay_ui)
