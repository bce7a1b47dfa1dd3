# SpiderMonkey. Its pkg-config file gives the include folder as "-isystem DIR", which
# FindPkgConfig files under include folders on a fresh configure and under compile options once
# its results are cached, so every configure after the first changed the compile lines. The
# folder is set as an include folder both times (an imported target's are system folders).
pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
set(_mozjs_dirs ${MOZJS_INCLUDE_DIRS})
set(_mozjs_options)
set(_mozjs_next_is_dir OFF)
foreach(flag IN LISTS MOZJS_CFLAGS_OTHER)
  if(_mozjs_next_is_dir)
    list(APPEND _mozjs_dirs ${flag})
    set(_mozjs_next_is_dir OFF)
  elseif(flag STREQUAL "-isystem")
    set(_mozjs_next_is_dir ON)
  elseif(flag MATCHES "^-isystem(.+)$")
    list(APPEND _mozjs_dirs ${CMAKE_MATCH_1})
  else()
    list(APPEND _mozjs_options ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES _mozjs_dirs)
set_target_properties(PkgConfig::MOZJS PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_mozjs_dirs}"
                                                  INTERFACE_COMPILE_OPTIONS "${_mozjs_options}")
