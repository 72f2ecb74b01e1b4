ombrelay_add_fuzz(fuzz_csv SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_csv.cpp DEPS ombrelay_csv_file)
