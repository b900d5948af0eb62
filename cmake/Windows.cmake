# The Windows deliverables: resources (version information and application
# manifest), debug information split off into separate files, and the NSIS
# installer (target `installer`, needs makensis from Debian's nsis package).

# znx_windows_program(target DESCRIPTION): the version resource with
# CompanyName and ProductName and the manifest (asInvoker, supportedOS), and
# after linking the DWARF moved into <exe>.debug beside the stripped
# executable, which names it by a debug link.
function(znx_windows_program target description)
  set(ZNX_RC_NAME ${target})
  set(ZNX_RC_DESCRIPTION "${description}")
  set(out ${CMAKE_BINARY_DIR}/windows/${target})
  configure_file(${PROJECT_SOURCE_DIR}/deploy/windows/app.manifest.in ${out}.manifest @ONLY)
  set(ZNX_RC_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/deploy/windows/version.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  set_source_files_properties(${out}.rc PROPERTIES OBJECT_DEPENDS ${out}.manifest)
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded
              --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      COMMENT "Debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
      VERBATIM)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZNX_WINDOWS_PROGRAMS ${target})
endfunction()

# The installer: every program registered above, the documents, an
# uninstaller and its entry in the system's list of programs; nothing else is
# registered. Built by `cmake --build <dir> --target installer`.
function(znx_windows_installer)
  find_program(ZNX_MAKENSIS makensis)
  if(NOT ZNX_MAKENSIS)
    message(STATUS "makensis not found (package nsis): no installer target")
    return()
  endif()
  get_property(programs GLOBAL PROPERTY ZNX_WINDOWS_PROGRAMS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZNX_NSIS_TARGET amd64-unicode)
    set(ZNX_NSIS_PROGRAMFILES "$PROGRAMFILES64")
    set(ZNX_NSIS_ARCH x64)
  else()
    set(ZNX_NSIS_TARGET x86-unicode)
    set(ZNX_NSIS_PROGRAMFILES "$PROGRAMFILES")
    set(ZNX_NSIS_ARCH x86)
  endif()
  set(ZNX_NSIS_OUTFILE ${CMAKE_BINARY_DIR}/vykonar-${PROJECT_VERSION}-${ZNX_NSIS_ARCH}-setup.exe)
  set(ZNX_NSIS_FILES "")
  set(ZNX_NSIS_DELETES "")
  set(depends "")
  foreach(p ${programs})
    string(APPEND ZNX_NSIS_FILES "  File \"$<TARGET_FILE:${p}>\"\n")
    string(APPEND ZNX_NSIS_DELETES "  Delete \"$INSTDIR\\$<TARGET_FILE_NAME:${p}>\"\n")
    list(APPEND depends ${p})
  endforeach()
  # The documents; the example task file in a folder of its own, so that it
  # is never the runner's default task file and never replaces one.
  string(APPEND ZNX_NSIS_FILES "  File \"${PROJECT_SOURCE_DIR}/README.md\"\n"
    "  SetOutPath \"$INSTDIR\\examples\"\n"
    "  File \"${PROJECT_SOURCE_DIR}/examples/vykonar.ini\"\n"
    "  SetOutPath \"$INSTDIR\"\n")
  string(APPEND ZNX_NSIS_DELETES "  Delete \"$INSTDIR\\README.md\"\n"
    "  Delete \"$INSTDIR\\examples\\vykonar.ini\"\n"
    "  RMDir \"$INSTDIR\\examples\"\n")
  configure_file(${PROJECT_SOURCE_DIR}/deploy/windows/installer.nsi.in ${CMAKE_BINARY_DIR}/windows/installer.nsi.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows/installer.nsi INPUT ${CMAKE_BINARY_DIR}/windows/installer.nsi.in)
  add_custom_command(OUTPUT ${ZNX_NSIS_OUTFILE}
    COMMAND ${ZNX_MAKENSIS} -V2 -NOCD ${CMAKE_BINARY_DIR}/windows/installer.nsi
    DEPENDS ${depends} ${CMAKE_BINARY_DIR}/windows/installer.nsi
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "NSIS installer ${ZNX_NSIS_OUTFILE}"
    VERBATIM)
  add_custom_target(installer DEPENDS ${ZNX_NSIS_OUTFILE})
endfunction()
