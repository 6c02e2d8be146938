ata_add_test(NAME test_status_tool SOURCES status_tool_test.cpp tool_run.cpp
  LIBS ata_tool_commands)
target_compile_definitions(test_status_tool PRIVATE
  ATA_TEST_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden" ATA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
