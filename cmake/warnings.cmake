# Every target of the project gets the same warnings, treated as errors.
add_library(ata_warnings INTERFACE)
target_compile_options(ata_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wformat=2 -Wcast-align -Wnull-dereference
  -Wimplicit-fallthrough -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # GCC's -Wpedantic refuses "%m" in checked formats, which the log lines use ("SYS ERROR: %m");
  # clang checks "%m" and stays pedantic.
  target_compile_options(ata_warnings INTERFACE -Wpedantic)
else()
  target_compile_options(ata_warnings INTERFACE -Wno-format-nonliteral)
endif()
