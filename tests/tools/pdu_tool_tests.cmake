ata_add_test(NAME test_pdu_tool SOURCES pdu_tool_test.cpp tool_run.cpp LIBS ata_tool_commands)
