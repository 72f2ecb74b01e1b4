ombrelay_add_fuzz(fuzz_imaging_bitmap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_imaging_bitmap.cpp DEPS ombrelay_imaging)

# The shading CSV readers, one target per store.
foreach(_store default:CShadingData r7542c:CShadingDataR7542C r7572c:CShadingDataR7572C)
  string(REPLACE ":" ";" _parts ${_store})
  list(GET _parts 0 _suffix)
  list(GET _parts 1 _class)
  ombrelay_add_fuzz(fuzz_shading_csv_${_suffix}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_shading_csv.cpp DEPS ombrelay_imaging)
  target_compile_definitions(fuzz_shading_csv_${_suffix} PRIVATE SHADING_STORE=${_class})
endforeach()
