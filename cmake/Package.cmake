# Debian packages built by CPack (`cpack -G DEB` in the build folder):
#   vykonar  the runner, vykonar-profile, the archiver module, man pages,
#            operation examples, and the layout of an installed system
#            (/etc/znx, /var/log/znx, the system user znx); no Qt.
#   planora  the editor (Qt 6), its help page, desktop entry and icon.
# Depends come from dpkg-shlibdeps; the runner recommends the FreeTDS driver.
include(GNUInstallDirs)

# The layout: the runner and the editor keep their task file and the runner
# its log beside the executable; in the package these are links to the
# places an administrator keeps such files.
set(ZNX_LAYOUT_DIR ${PROJECT_BINARY_DIR}/deploy/layout)
file(MAKE_DIRECTORY ${ZNX_LAYOUT_DIR})
file(CREATE_LINK ${ZNX_CONFIG_DIR}/vykonar.ini ${ZNX_LAYOUT_DIR}/vykonar.ini SYMBOLIC)
file(CREATE_LINK ${ZNX_LOG_DIR}/vykonar.log ${ZNX_LAYOUT_DIR}/vykonar.log SYMBOLIC)
install(FILES ${ZNX_LAYOUT_DIR}/vykonar.ini ${ZNX_LAYOUT_DIR}/vykonar.log
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT layout EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME znx)
set(CPACK_PACKAGE_VENDOR "ZNX")
set(CPACK_PACKAGE_CONTACT "ZNX <podpora@znx.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL runner layout)
if(TARGET planora)
  list(APPEND CPACK_COMPONENTS_ALL editor)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_DEBIAN_VYKONAR_PACKAGE_NAME vykonar)
set(CPACK_DEBIAN_VYKONAR_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_VYKONAR_PACKAGE_RECOMMENDS "tdsodbc")
set(CPACK_DEBIAN_VYKONAR_PACKAGE_SUGGESTS "planora, logrotate")
set(CPACK_DEBIAN_VYKONAR_PACKAGE_CONTROL_EXTRA
    ${ZNX_DEPLOY}/debian/postinst)
set(CPACK_DEBIAN_VYKONAR_DESCRIPTION
"runner of the planned maintenance tasks of the ZNX database products
 vykonar runs the SQL tasks of a task file against Microsoft SQL Server over
 ODBC and packs data folders into ZIP archives, one log line per outcome.
 vykonar-profile sets up the server profiles it reads.
 .
 Task file /etc/znx/vykonar.ini, log /var/log/znx/vykonar.log, system user
 znx; systemd, cron and logrotate examples in /usr/share/doc/vykonar/examples.")

set(CPACK_DEBIAN_PLANORA_PACKAGE_NAME planora)
set(CPACK_DEBIAN_PLANORA_PACKAGE_SECTION database)
# The editor edits the runner's task file, through the runner's layout.
set(CPACK_DEBIAN_PLANORA_PACKAGE_DEPENDS "vykonar (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_PLANORA_DESCRIPTION
"editor of the planned maintenance tasks of the ZNX database products
 planora keeps the list of tasks that vykonar carries out: SQL scripts run
 against the products' databases and backups of data folders.")

include(CPack)
cpack_add_component_group(vykonar)
cpack_add_component_group(planora)
cpack_add_component(runner GROUP vykonar)
cpack_add_component(layout GROUP vykonar)
if(TARGET planora)
  cpack_add_component(editor GROUP planora)
endif()
