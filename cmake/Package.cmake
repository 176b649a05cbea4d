# The Debian package: the program's own files go to /usr/lib/vuzeda, which only root changes;
# the maintainer scripts make the shared writable program folder /var/lib/vuzeda/program, where
# the program run through /usr/bin/vuzeda writes. Built by scripts/package.
include(GNUInstallDirs)

set(VUZEDA_PACKAGE_MAINTAINER "Vuzeda developers <vuzeda@example.org>" CACHE STRING
    "Maintainer named in the Debian package")
set(package_src "${CMAKE_SOURCE_DIR}/share/package")
set(package_work "${CMAKE_BINARY_DIR}/package-files")

# Everything else the build puts in the program folder, but what the program itself writes there.
# The executables go as targets, so that the package gets them stripped.
install(TARGETS vuzeda vuzeda-db RUNTIME DESTINATION lib/vuzeda)
install(DIRECTORY "${VUZEDA_PROGRAM_DIR}/" DESTINATION lib/vuzeda USE_SOURCE_PERMISSIONS
        PATTERN "vuzeda" EXCLUDE
        PATTERN "vuzeda-db" EXCLUDE
        PATTERN "Zivera300.ini" EXCLUDE
        PATTERN "Zivera300.lng1" EXCLUDE
        PATTERN "Zivera300.qch" EXCLUDE
        PATTERN "Dades" EXCLUDE
        PATTERN "Backup" EXCLUDE
        PATTERN "Temp" EXCLUDE)
install(PROGRAMS "${package_src}/vuzeda-wrapper.sh" DESTINATION bin RENAME vuzeda)
install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/office-server" DESTINATION sbin RENAME vuzeda-office-server)
install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/server-backup" DESTINATION sbin RENAME vuzeda-server-backup)
install(PROGRAMS "${package_src}/vuzeda-db-wrapper.sh" DESTINATION bin RENAME vuzeda-db)

# The menu entry starts the program through /usr/bin and names the icon of the theme.
file(READ "${CMAKE_SOURCE_DIR}/share/vuzeda.desktop" desktop)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=vuzeda" desktop "${desktop}")
string(REGEX REPLACE "\nIcon=[^\n]*" "\nIcon=vuzeda" desktop "${desktop}")
string(REGEX REPLACE "\nPath=[^\n]*" "" desktop "${desktop}")
file(WRITE "${package_work}/vuzeda.desktop" "${desktop}")
install(FILES "${package_work}/vuzeda.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/share/vuzeda.png" DESTINATION share/icons/hicolor/256x256/apps)

configure_file("${package_src}/changelog.in" "${package_work}/changelog" @ONLY)
add_custom_command(OUTPUT "${package_work}/changelog.gz"
  COMMAND gzip -9nf -k "${package_work}/changelog"
  DEPENDS "${package_work}/changelog"
  VERBATIM)
add_custom_target(vuzeda_package_files ALL DEPENDS "${package_work}/changelog.gz")
install(FILES "${package_work}/changelog.gz" "${package_src}/copyright" DESTINATION share/doc/vuzeda)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuzeda)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "vuzeda_${PROJECT_VERSION}_amd64")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${VUZEDA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VUZEDA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-user desk diary for a small office")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Each person keeps a daily book of time-slot lines with notes, colours and
alarms, with a weekly view, shared and personal address books, reports,
and backup and restore. Several desktops share one Firebird database
through a server (set up with vuzeda-office-server), or one desktop
keeps it with the embedded engine.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found among the linked libraries: the windowing plugins, the
# help's database driver, Qt's translations, the embedded engine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6svg6, qt6-translations-l10n, firebird3.0-server-core, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${package_src}/postinst;${package_src}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)
