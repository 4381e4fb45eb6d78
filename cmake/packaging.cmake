# The Debian package: `cpack -G DEB` in the build folder gives velmora_VERSION_ARCH.deb.
# It holds the files of the install rules and nothing else: no maintainer scripts, so
# installing it changes nothing on the system beyond those files. Joining the dialout
# group, which serial ports need, is left to the user (README, and the program's message).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Corvane Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send and receive NC part programs over RS-232")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora moves NC part programs between a computer and CNC machine tools over an\n\
RS-232 line, with XON/XOFF or CTS flow control, Mazatrol block transfer for Mazak\n\
controls and Lua scripts that filter the lines on the way. Its window is made for\n\
touch screens at the machine; velmora-cli does the same from a terminal.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane Software <velmora@corvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link decide the dependencies, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Files go exactly where the program was built to look for them.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

include(CPack)
