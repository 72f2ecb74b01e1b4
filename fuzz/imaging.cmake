ombrelay_add_fuzz(fuzz_imaging_bitmap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_imaging_bitmap.cpp DEPS ombrelay_imaging)
