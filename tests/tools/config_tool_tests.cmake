ata_add_test(NAME test_config_tool SOURCES config_tool_test.cpp tool_run.cpp LIBS ata_tool_commands)
