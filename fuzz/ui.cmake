ombrelay_add_fuzz(fuzz_resource_script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_resource_script.cpp
  DEPS ombrelay_ui)
