ata_add_test(NAME test_dialplan_tool SOURCES dialplan_tool_test.cpp tool_run.cpp LIBS ata_tool_commands)
