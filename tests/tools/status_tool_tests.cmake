ata_add_test(NAME test_status_tool SOURCES status_tool_test.cpp tool_run.cpp
  LIBS ata_tool_commands)
