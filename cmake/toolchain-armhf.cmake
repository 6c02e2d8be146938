# Cross build for the gateway board: 32-bit ARM (ARMv7, hard float), Linux.
#
# Uses Debian's cross toolchain and the multiarch armhf libraries that
# scripts/install-deps.sh armhf installs: the compilers are arm-linux-gnueabihf-gcc/g++, the
# libraries live in /usr/lib/arm-linux-gnueabihf, the C runtime of the cross toolchain in
# /usr/arm-linux-gnueabihf.  The test programs run through qemu user-mode emulation, both when
# GoogleTest lists a program's tests at build time and when CTest runs them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ATA_ARMHF_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ATA_ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ATA_ARMHF_TRIPLET}-g++)
# Every object of this build comes from the same compiler: GCC's notes on the argument
# passing that changed in GCC 7.1 concern no code here.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
# Searches <prefix>/lib/arm-linux-gnueabihf first, where Debian puts the armhf libraries and
# their CMake packages (GTest, benchmark).
set(CMAKE_LIBRARY_ARCHITECTURE ${ATA_ARMHF_TRIPLET})
# The Debian architecture of the programs, for their .deb (cmake/packaging.cmake).
set(ATA_DEBIAN_ARCHITECTURE armhf)

# Libraries, headers and packages come from the cross runtime or the armhf multiarch folders
# only; programs (pkg-config, qemu) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${ATA_ARMHF_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the armhf .pc files and never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ATA_ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# The emulator that runs the armhf programs on the build host.  They load the multiarch armhf
# runtime (libc6:armhf, libstdc++6:armhf, ... under /lib/arm-linux-gnueabihf), as the board
# would: "-L /" keeps a QEMU_LD_PREFIX of the environment out.  The cross toolchain's own copy
# in /usr/arm-linux-gnueabihf is for linking only: its loader, paired with the multiarch C
# library that the loader's cache names, crashes every forked child.
if(NOT ATA_ARMHF_EMULATOR)
  find_program(ATA_ARMHF_QEMU NAMES qemu-arm-static qemu-arm)
  if(ATA_ARMHF_QEMU)
    set(ATA_ARMHF_EMULATOR "${ATA_ARMHF_QEMU};-L;/"
        CACHE STRING "Command (a list) that runs an armhf program on the build host")
  endif()
endif()
if(ATA_ARMHF_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ATA_ARMHF_EMULATOR}")
else()
  message(WARNING "qemu-arm-static not found (scripts/install-deps.sh armhf installs it): "
                  "the armhf tests can be neither listed nor run")
endif()
