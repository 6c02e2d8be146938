ata_add_test(NAME test_machines
  SOURCES machines_tool_test.cpp machine_maps_test.cpp tool_run.cpp
  LIBS ata_tool_commands ata_test_fresh_state ata_sim)
