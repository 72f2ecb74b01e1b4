# Start-up of the main window to its first completed poll, against a bare Qt dialog.
ombrelay_add_bench(bench_app_startup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_startup.cpp
  DEPS ombrelay_app ombrelay_ui_qt ombrelay_emulator_env ombrelay_resources_ombrelay)
