# The configuration store: one process, several processes, reset and defaults, "@" keys.
ata_add_test(NAME test_config_store
  SOURCES config_store_test.cpp config_store_process_test.cpp config_reset_test.cpp
          config_interfaces_test.cpp
  LIBS ata_platform)
target_compile_definitions(test_config_store PRIVATE ATA_VERSION="${PROJECT_VERSION}")
