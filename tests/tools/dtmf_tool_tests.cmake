ata_add_test(NAME test_dtmf_tool SOURCES dtmf_tool_test.cpp tool_run.cpp ../media/dtmf_tones.cpp
  LIBS ata_tool_commands)
