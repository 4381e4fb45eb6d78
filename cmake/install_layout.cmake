# Where `cmake --install` and the Debian package put Velmora, and where the program
# believes it is installed. Both come from this one file so they cannot disagree: the
# program compares its own folder with the installed one to choose its data folder.

# The package is the usual way in, and Debian packages live under /usr.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

# Read by src/app/data_folder.cpp; lies next to build_version.h, on velmora_core's include path.
configure_file(${PROJECT_SOURCE_DIR}/src/app/install_places.h.in
               ${PROJECT_BINARY_DIR}/src/generated/install_places.h @ONLY)

set(VELMORA_DATA_SOURCE ${PROJECT_SOURCE_DIR}/data)

install(TARGETS velmora velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${VELMORA_DATA_SOURCE}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELMORA_DATA_SOURCE}/icons/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 64 128 256)
  install(FILES ${VELMORA_DATA_SOURCE}/icons/velmora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velmora.png)
endforeach()

# What a new user's data folder is seeded with on the first start.
install(FILES ${VELMORA_DATA_SOURCE}/dnc.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(DIRECTORY ${VELMORA_DATA_SOURCE}/help DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)

# Debian wants man pages compressed, and reproducibly (-n: no name or time stamp).
set(VELMORA_MAN_PAGE ${PROJECT_BINARY_DIR}/man/velmora-cli.1.gz)
add_custom_command(
  OUTPUT ${VELMORA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${VELMORA_DATA_SOURCE}/velmora-cli.1 ${VELMORA_MAN_PAGE}
  DEPENDS ${VELMORA_DATA_SOURCE}/velmora-cli.1
  COMMENT "Compressing the velmora-cli man page"
  VERBATIM)
add_custom_target(velmora_man_page ALL DEPENDS ${VELMORA_MAN_PAGE})
install(FILES ${VELMORA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
