# Installing.  `cmake --install` lays out the board's file tree under the install prefix,
# which stands for the board's root ("/" unless configured otherwise); the Debian packages
# (debian/) are made from the same tree:
#
#   cmake --install build/default --prefix /tmp/board     the tree, to look at or copy
#   DESTDIR=/mnt/rootfs cmake --install build/armhf        into a board image
#
#   usr/sbin/ata                     the daemon
#   usr/bin/syscfg, usr/bin/ata-tool the tools
#   lib/systemd/system/ata.service   the systemd unit
#   etc/init.d/ata                   the init script for BusyBox and System V inits
#   etc/default/ata                  the options of both
#   etc/syscfg/defaults              the store's factory settings (its folder holds the store)
#   usr/share/man/man1, man8         the manual pages
#   usr/bin/ata-sim, usr/bin/sim-board, usr/share/ata-sim/au
#                                    the simulated board and its prompts (package ata-sim)
#
# Included by the top CMakeLists.txt once every program's target exists: a program whose
# target does not exist (yet) is left out.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "The board's root, under which the install lays out its tree" FORCE)
endif()
# Where each kind of file goes, under the prefix: the board's own layout, which the unit
# and the init script name.
set(ATA_INSTALL_SBINDIR usr/sbin)
set(ATA_INSTALL_BINDIR usr/bin)
set(ATA_INSTALL_MANDIR usr/share/man)
set(ATA_INSTALL_SYSCONFDIR etc)
set(ATA_INSTALL_UNITDIR lib/systemd/system)
set(ATA_INSTALL_SIMDATADIR usr/share/ata-sim)

# ---- programs ----
if(TARGET ata)
  install(TARGETS ata RUNTIME DESTINATION ${ATA_INSTALL_SBINDIR})
endif()
foreach(tool IN ITEMS syscfg ata-tool ata-sim sim-board)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${ATA_INSTALL_BINDIR})
  endif()
endforeach()

# ---- service files and the store's folder ----
set(ata_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${ata_packaging_dir}/systemd/ata.service DESTINATION ${ATA_INSTALL_UNITDIR})
install(PROGRAMS ${ata_packaging_dir}/init.d/ata DESTINATION ${ATA_INSTALL_SYSCONFDIR}/init.d)
install(FILES ${ata_packaging_dir}/default/ata DESTINATION ${ATA_INSTALL_SYSCONFDIR}/default)
install(FILES ${ata_packaging_dir}/syscfg/defaults DESTINATION ${ATA_INSTALL_SYSCONFDIR}/syscfg)

# ---- the simulated board's prompts, found by ata-sim as ../share/ata-sim/au ----
if(TARGET ata-sim)
  install(DIRECTORY ${ATA_PROMPTS_DIR}/usr/au DESTINATION ${ATA_INSTALL_SIMDATADIR})
endif()

# ---- manual pages: the version filled in, compressed as Debian keeps them ----
# Every page is made (the page tests read them all).  A tool's page is installed with the
# tool; the daemon's goes with its unit and init script.
find_program(ATA_GZIP gzip REQUIRED)
set(ata_man_dir ${PROJECT_BINARY_DIR}/man)
set(ata_man_pages ata.8 syscfg.1 ata-tool.1 ata-sim.1 sim-board.1)
set(ata_man_outputs "")
foreach(page IN LISTS ata_man_pages)
  configure_file(${ata_packaging_dir}/man/${page} ${ata_man_dir}/${page} @ONLY)
  add_custom_command(OUTPUT ${ata_man_dir}/${page}.gz
    COMMAND ${ATA_GZIP} -9 -n -k -f ${ata_man_dir}/${page}
    DEPENDS ${ata_man_dir}/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND ata_man_outputs ${ata_man_dir}/${page}.gz)
  string(REGEX REPLACE "\\.[0-9]$" "" program ${page})
  string(REGEX REPLACE "^.*\\." "" section ${page})
  if(TARGET ${program} OR program STREQUAL "ata")
    install(FILES ${ata_man_dir}/${page}.gz DESTINATION ${ATA_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${ata_man_outputs})
