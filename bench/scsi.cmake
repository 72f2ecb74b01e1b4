ombrelay_add_bench(bench_scsi
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scsi_flash.cpp
  DEPS ombrelay_scsi ombrelay_emulator_env ombrelay_emulator ombrelay_transport ombrelay_ui)
