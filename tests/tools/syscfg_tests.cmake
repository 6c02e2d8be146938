# The syscfg program run as a process (through ATA_TEST_EMULATOR when that is set).
ata_add_test(NAME test_syscfg_tool SOURCES syscfg_test.cpp LIBS ata_platform)
target_compile_definitions(test_syscfg_tool PRIVATE SYSCFG_PATH="$<TARGET_FILE:syscfg>"
                                                    ATA_VERSION="${PROJECT_VERSION}")
add_dependencies(test_syscfg_tool syscfg)
