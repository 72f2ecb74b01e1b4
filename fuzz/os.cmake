ombrelay_add_fuzz(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_os_ini.cpp DEPS ombrelay_os)
ombrelay_add_fuzz(fuzz_registry_hive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_os_registry_hive.cpp DEPS ombrelay_os)
