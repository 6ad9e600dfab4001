# cmake --install: the two programs in Debian's games layout, the client's assets
# and shipped settings in its share folder, and what a desktop needs to list it
# (desktop entry, AppStream metainfo, hicolor icons, man pages). The faces are
# not installed: the client reads them from their Debian packages.
install(TARGETS stonewick stonewick-server RUNTIME DESTINATION ${SW_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/kv6 ${PROJECT_BINARY_DIR}/png ${PROJECT_BINARY_DIR}/wav
  DESTINATION ${SW_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/config.ini DESTINATION ${SW_INSTALL_DATADIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
# The desktop entry names the client by its installed path, known only at install
# time (cmake --install --prefix may differ from the configured prefix), so that a
# prefix outside PATH starts from the menu too.
install(CODE "
  set(SW_CLIENT_PATH \"\${CMAKE_INSTALL_PREFIX}/${SW_INSTALL_BINDIR}/stonewick\")
  string(MD5 sw_prefix_id \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(sw_desktop \"${PROJECT_BINARY_DIR}/dist/\${sw_prefix_id}/stonewick.desktop\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/stonewick.desktop.in\" \"\${sw_desktop}\" @ONLY)
  file(INSTALL \"\${sw_desktop}\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")
")
install(FILES ${PROJECT_SOURCE_DIR}/dist/stonewick.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/dist/stonewick.6 ${PROJECT_SOURCE_DIR}/dist/stonewick-server.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
