ombrelay_add_fuzz(fuzz_firmware
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_firmware.cpp DEPS ombrelay_firmware)
