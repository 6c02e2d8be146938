# The programs that go on the board.  With ATA_STRIP (the board build) they are linked stripped
# (the toolchain's linker drops every symbol) and every build prints their sizes in bytes; in
# any build `cmake --build DIR --target program_sizes` prints them.
#
# ata_board_programs(NAME...) takes the programs' target names; a name that is no target (yet)
# is passed over, so the list can name programs that later work adds.
function(ata_board_programs)
  set(files "")
  set(programs "")
  foreach(program IN LISTS ARGN)
    if(NOT TARGET ${program})
      continue()
    endif()
    if(ATA_STRIP)
      target_link_options(${program} PRIVATE -s)
    endif()
    list(APPEND files $<TARGET_FILE:${program}>)
    list(APPEND programs ${program})
  endforeach()
  if(programs)
    if(ATA_STRIP)
      set(all ALL)
    endif()
    add_custom_target(program_sizes ${all}
      COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/report_size.cmake
      DEPENDS ${programs}
      VERBATIM)
  endif()
endfunction()
