ombrelay_add_bench(bench_imaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_shading.cpp
  DEPS ombrelay_imaging)

ombrelay_add_bench(bench_scan_read
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_scan_read.cpp
  DEPS ombrelay_imaging ombrelay_scanner ombrelay_scsi ombrelay_emulator_env ombrelay_emulator
       ombrelay_transport ombrelay_ui)
