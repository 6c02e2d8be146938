# The configuration store: one process, several processes, power cuts, reset and defaults,
# "@" keys.
ata_add_test(NAME test_config_store
  SOURCES config_store_test.cpp config_store_process_test.cpp config_power_cut_test.cpp
          config_file_layer.cpp config_reset_test.cpp config_runtime_keys_test.cpp
          config_store_modes_test.cpp config_store_folder_test.cpp
  LIBS ata_platform)
target_compile_definitions(test_config_store PRIVATE ATA_VERSION="${PROJECT_VERSION}")
