# Installed layout under the prefix (GNUInstallDirs):
#   bin/vuziv-host
#   lib/vuziv/libdoZoziVivada.so, lib/vuziv/libVuzIV.so   private to the program
#   share/vuziv/                                           help pages, report templates, sample data
#   share/applications/vuziv.desktop, share/icons/hicolor/.../apps/vuziv.{svg,png}
# The build tree has the same shape (see the top CMakeLists.txt), and the host finds its plug-in
# and resources relative to its own executable; run paths are $ORIGIN-relative, so an installed
# tree can move and needs no LD_LIBRARY_PATH.

set_target_properties(vuziv-host PROPERTIES INSTALL_RPATH "$ORIGIN/${VUZIV_LIBDIR_FROM_BINDIR}")
set_target_properties(VuzIV PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vuziv-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS doZoziVivada VuzIV LIBRARY DESTINATION ${VUZIV_INSTALL_LIBDIR})
# The schema is built into the host package library; the rest is seeded into a home folder.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${VUZIV_INSTALL_DATADIR}
  PATTERN schema EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vuziv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vuziv.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vuziv.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME vuziv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VuzIV developers <vuziv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Taobao orders for a shop's sales-and-stock desktop")
set(CPACK_PACKAGE_DESCRIPTION "A small sales-and-stock host with the Taobao order workbench plug-in:
download trades, keep courier and waybill data, print waybills, confirm shipment and turn
trades into sale-out bills. Embedded SQLite or a shared MariaDB server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded or started at run time rather than linked: Qt's SQL drivers and screen
# plug-ins, the web engine's helper process (the login window), Qt's own Chinese texts (the
# standard buttons, file and print dialogs), and the fonts that show and print Chinese text.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-mysql, qt6-qpa-plugins, libqt6webenginecore6-bin, qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
