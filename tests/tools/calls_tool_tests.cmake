ata_add_test(NAME test_calls_tool SOURCES calls_tool_test.cpp tool_run.cpp LIBS ata_tool_commands)
