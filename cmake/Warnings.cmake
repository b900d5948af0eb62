# znx::warnings: the project's warning set, linked PRIVATE by every target of
# the tree (products, tests, test support, fuzz targets, benchmarks); errors
# with ZNX_WERROR=ON, as scripts/build and CI build. Only C and C++ sources
# take the flags (not the Windows resources).
add_library(znx_warnings INTERFACE)
add_library(znx::warnings ALIAS znx_warnings)
if(MSVC)
  target_compile_options(znx_warnings INTERFACE /W4 $<$<BOOL:${ZNX_WERROR}>:/WX>)
else()
  target_compile_options(znx_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wimplicit-fallthrough>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    $<$<AND:$<BOOL:${ZNX_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>)
endif()

# Called once at the end of the top-level list: every target that compiles
# sources of this tree must link znx::warnings; a new target without it is a
# configure error, not a silently unchecked one. (GoogleTest built from
# Debian's sources for the cross builds lies outside the tree.)
function(znx_check_warnings_everywhere)
  set(missing "")
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(NOT "znx::warnings" IN_LIST libs)
        list(APPEND missing ${t})
      endif()
    endforeach()
  endwhile()
  if(missing)
    message(FATAL_ERROR "These targets do not link znx::warnings: ${missing}")
  endif()
endfunction()
