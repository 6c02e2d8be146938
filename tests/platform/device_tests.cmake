ata_add_test(NAME test_platform_device SOURCES device_test.cpp spawn_test.cpp
  LIBS ata_platform ata_sim)
