# The layers of the tree and who may include whom. Every layer folder is an
# include root of its own: a target sees "platform/x.h", "runner/x.h", ...
# only for the layers it links, so an include against the layering (runner
# or archiver to editor, platform to anything above it) does not compile.
#
#   tests, bench
#   editor/qt, editor/win32  ->  editor/core
#   runner, editor/core      ->  storage
#   archiver, storage        ->  platform
#
# znx_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>): <folder>
# (relative to the source tree, e.g. editor/core) becomes visible to the
# target, and with PUBLIC to whoever links it, under its own path.
function(znx_include_root target scope folder)
  string(REPLACE "/" "_" name "${folder}")
  set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
  set(link "${root}/${folder}")
  if(NOT IS_SYMLINK "${link}")
    cmake_path(GET link PARENT_PATH parent)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
