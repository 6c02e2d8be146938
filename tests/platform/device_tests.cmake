ata_add_test(NAME test_device SOURCES device_test.cpp spawn_test.cpp sim_device_peer.cpp
  LIBS ata_platform)
