# What `cmake --install` puts where: the three programs, the client's data
# (the first-run script and the key file of the earlier versions' values),
# the example settings, the server's Grafana dashboard and its systemd unit.
include(GNUInstallDirs)

install(TARGETS poromina poromina-server poromina-prefs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES scripts/first-run.script data/legacy-prefs.key DESTINATION ${CMAKE_INSTALL_DATADIR}/poromina)
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/poromina/assets)
install(FILES examples/client.toml examples/server.toml DESTINATION ${CMAKE_INSTALL_DATADIR}/poromina/examples)
install(FILES packaging/grafana-poromina-server.json DESTINATION ${CMAKE_INSTALL_DATADIR}/poromina)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES server/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME server-README.md)

# The unit names the installed server, so it is made for the install prefix
# at install time (a --prefix given to `cmake --install` counts).
install(CODE "
  set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(POROMINA_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/poromina-server.service.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/poromina-server.service\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/poromina-server.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
")
