# Install rules. Every destination is relative to the install prefix
# (GNUInstallDirs), so `cmake --install build --prefix DIR` and DESTDIR put
# the whole tree where they are told; the runner finds its component module
# relative to its own executable (<bin>/../lib/znx), so the tree can move.
#
# Components: "runner" (vykonar, vykonar-profile, the archiver module, their
# man pages and the operation examples), "editor" (planora, its help page,
# desktop entry and icon) and "layout" (the links of the Debian layout, only
# for the package: see cmake/Package.cmake).
include(GNUInstallDirs)

set(ZNX_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/vykonar")
set(ZNX_DATA_DIR "${CMAKE_INSTALL_DATADIR}/znx")

# Absolute paths the operation files and the package's layout name.
set(ZNX_STATE_DIR "/var/lib/znx")
set(ZNX_LOG_DIR "/var/log/znx")
set(ZNX_CONFIG_DIR "/etc/znx")
set(ZNX_USER "znx")

install(TARGETS vykonar vykonar-profile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runner)
if(TARGET znx-archivace)
  install(TARGETS znx-archivace LIBRARY DESTINATION ${ZNX_COMPONENT_INSTALL_DIR} COMPONENT runner)
endif()

set(ZNX_DEPLOY ${PROJECT_SOURCE_DIR}/deploy)
set(ZNX_DEPLOY_OUT ${PROJECT_BINARY_DIR}/deploy)
# Man pages, with the project's version filled in.
set(ZNX_MAN_PAGES vykonar.8 vykonar-profile.8 vykonar.ini.5)
if(TARGET planora)
  list(APPEND ZNX_MAN_PAGES planora.1)
endif()
foreach(page ${ZNX_MAN_PAGES})
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${ZNX_DEPLOY}/man/${page}.in ${ZNX_DEPLOY_OUT}/man/${page} @ONLY)
  set(component runner)
  if(page STREQUAL "planora.1")
    set(component editor)
  endif()
  install(FILES ${ZNX_DEPLOY_OUT}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# Operation examples. A unit file needs absolute paths: they are filled in
# when the files are installed, from the prefix of that installation (the
# package's /usr also when the build was configured for /usr/local).
foreach(f systemd/vykonar.service systemd/vykonar.timer systemd/vykonar-failure@.service
          cron/vykonar.cron logrotate/vykonar.logrotate)
  get_filename_component(name ${f} NAME)
  install(CODE "
    set(ZNX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(ZNX_STATE_DIR \"${ZNX_STATE_DIR}\")
    set(ZNX_LOG_DIR \"${ZNX_LOG_DIR}\")
    set(ZNX_CONFIG_DIR \"${ZNX_CONFIG_DIR}\")
    set(ZNX_USER \"${ZNX_USER}\")
    configure_file(\"${ZNX_DEPLOY}/${f}.in\" \"${ZNX_DEPLOY_OUT}/installed/${name}\" @ONLY)
    file(INSTALL \"${ZNX_DEPLOY_OUT}/installed/${name}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZNX_DOC_DIR}/examples\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  " COMPONENT runner)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/vykonar.ini DESTINATION ${ZNX_DOC_DIR}/examples COMPONENT runner)

if(TARGET planora)
  file(RELATIVE_PATH ZNX_HELP_RELATIVE_DIR "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${ZNX_DATA_DIR}")
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/editor/core/TaskList.cpp TARGET_DIRECTORY znx_editor_core APPEND PROPERTY
    COMPILE_DEFINITIONS "ZNX_HELP_RELATIVE_DIR=\"${ZNX_HELP_RELATIVE_DIR}\"")
  install(TARGETS planora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT editor)
  # The help page: beside the program in a build, under share/znx when installed.
  install(FILES ${PROJECT_SOURCE_DIR}/editor/Planora.html DESTINATION ${ZNX_DATA_DIR} COMPONENT editor)
  install(FILES ${ZNX_DEPLOY}/desktop/planora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT editor)
  foreach(size 32 64)
    install(FILES ${ZNX_DEPLOY}/desktop/planora-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME planora.png COMPONENT editor)
  endforeach()
endif()
