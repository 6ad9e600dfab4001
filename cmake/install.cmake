# cmake --install: the two programs in Debian's games layout, the client's assets
# and shipped settings in its share folder, and what a desktop needs to list it
# (desktop entry, AppStream metainfo, hicolor icons, man pages). The faces are
# not installed: the client reads them from their Debian packages.
install(TARGETS stonewick stonewick-server RUNTIME DESTINATION ${SW_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/kv6 ${PROJECT_BINARY_DIR}/png ${PROJECT_BINARY_DIR}/wav
  DESTINATION ${SW_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/config.ini DESTINATION ${SW_INSTALL_DATADIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/dist/stonewick.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/stonewick.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/dist/stonewick.6 ${PROJECT_SOURCE_DIR}/dist/stonewick-server.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
