# Lua 5.1 with tolua++ for tutorial and scenario scripts. tolua++5.1 turns each package
# description (.pkg) into its binding code at build time.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
# Static builds take the static library: events call into Lua on hot paths.
if(NOT VY7_SHARED)
  find_library(LUA51_STATIC_LIBRARY NAMES liblua5.1.a PATHS ${LUA51_LIBRARY_DIRS} REQUIRED)
  set_target_properties(PkgConfig::LUA51 PROPERTIES INTERFACE_LINK_LIBRARIES "${LUA51_STATIC_LIBRARY};m;dl")
endif()
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_program(TOLUA_EXECUTABLE tolua++5.1 REQUIRED)
add_library(vy7_tolua INTERFACE IMPORTED)
set_target_properties(vy7_tolua PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TOLUA_INCLUDE_DIR}"
                                           INTERFACE_LINK_LIBRARIES "${TOLUA_LIBRARY};PkgConfig::LUA51")

# vy7_tolua_package(<target> <name> <pkg file>): generates the binding of package <name>
# (tolua_<name>_open) and compiles it into <target>; renamed functions and variables keep their
# script names in the nil-self errors.
function(vy7_tolua_package target name pkg)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/tolua_${name}.cpp)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${TOLUA_EXECUTABLE} -L ${CMAKE_SOURCE_DIR}/src/script/tolua_names.lua -n ${name} -o ${out} ${pkg}
                     DEPENDS ${pkg} ${CMAKE_SOURCE_DIR}/src/script/tolua_names.lua
                     WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                     COMMENT "tolua++ package ${name}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # The generated code has unused parameters and C casts.
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-Wno-unused-parameter;-Wno-unused-variable;-Wno-unused-function;-Wno-cast-function-type")
endfunction()
