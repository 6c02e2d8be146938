# Installing and packaging.  `cmake --install` lays out the board's file tree under the
# install prefix, which stands for the board's root ("/" unless configured otherwise), and
# `cpack` makes a .deb of the same tree:
#
#   cmake --install build/default --prefix /tmp/board     the tree, to look at or copy
#   DESTDIR=/mnt/rootfs cmake --install build/armhf        into a board image
#   cpack --config build/armhf/CPackConfig.cmake -B out    out/ata_<version>_armhf.deb
#
#   usr/sbin/ata                     the daemon
#   usr/bin/syscfg, usr/bin/ata-tool the tools (and usr/bin/ata-sim, the board simulator)
#   lib/systemd/system/ata.service   the systemd unit
#   etc/init.d/ata                   the init script for BusyBox and System V inits
#   etc/syscfg/                      the configuration store's folder
#   usr/share/man/man1, man8         the manual pages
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
set(ATA_PACKAGE_CONTACT "ata developers <ata@localhost>" CACHE STRING "Maintainer named in the .deb")

# ---- programs ----
if(TARGET ata)
  install(TARGETS ata RUNTIME DESTINATION ${ATA_INSTALL_SBINDIR})
endif()
foreach(tool IN ITEMS syscfg ata-tool ata-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${ATA_INSTALL_BINDIR})
  endif()
endforeach()

# ---- service files and the store's folder ----
set(ata_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${ata_packaging_dir}/systemd/ata.service DESTINATION ${ATA_INSTALL_UNITDIR})
install(PROGRAMS ${ata_packaging_dir}/init.d/ata DESTINATION ${ATA_INSTALL_SYSCONFDIR}/init.d)
install(DIRECTORY DESTINATION ${ATA_INSTALL_SYSCONFDIR}/syscfg)

# ---- manual pages: the version filled in, compressed as Debian keeps them ----
# Every page is made (the page tests read them all).  A tool's page is installed with the
# tool; the daemon's goes with its unit and init script.
find_program(ATA_GZIP gzip REQUIRED)
set(ata_man_dir ${PROJECT_BINARY_DIR}/man)
set(ata_man_pages ata.8 syscfg.1 ata-tool.1 ata-sim.1)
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

# ---- the .deb ----
# The architecture of the programs: the toolchain names it for a cross build (armhf);
# otherwise CPack asks dpkg for the build machine's.
if(ATA_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ATA_DEBIAN_ARCHITECTURE})
elseif(CMAKE_CROSSCOMPILING)
  message(WARNING "The toolchain sets no ATA_DEBIAN_ARCHITECTURE: the .deb of this cross build "
                  "would be labelled with the build machine's architecture")
endif()

# The files under etc that an administrator may edit: an upgrade keeps their changes.
set(ata_conffiles ${PROJECT_BINARY_DIR}/deb/conffiles)
file(WRITE ${ata_conffiles} "/${ATA_INSTALL_SYSCONFDIR}/init.d/ata\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ata)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ATA_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-control daemon of a GSM and VoIP gateway")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ata bridges calls between the gateway's GSM module and its VoIP agent, handles SMS, "
    "group forwarding, the line LEDs and scheduled restarts. With syscfg (the configuration "
    "store), ata-tool (the daemon's engines offline), a systemd unit and an init script.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libsqlite3-0, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ata_conffiles})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
