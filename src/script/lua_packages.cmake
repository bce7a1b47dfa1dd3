# The script packages' bindings, generated from their descriptions by tolua++.
target_link_libraries(vy7_script PUBLIC vy7_tolua)
vy7_tolua_package(vy7_script fp ${CMAKE_CURRENT_SOURCE_DIR}/lua_fp.pkg)
vy7_tolua_package(vy7_script cfg ${CMAKE_CURRENT_SOURCE_DIR}/lua_cfg.pkg)
vy7_tolua_package(vy7_script tutorial ${CMAKE_CURRENT_SOURCE_DIR}/lua_tutorial.pkg)
vy7_tolua_package(vy7_script scenario ${CMAKE_CURRENT_SOURCE_DIR}/lua_scenario.pkg)
vy7_tolua_package(vy7_script strat ${CMAKE_CURRENT_SOURCE_DIR}/lua_strat.pkg)
vy7_tolua_package(vy7_script morv ${CMAKE_CURRENT_SOURCE_DIR}/lua_morv.pkg)
vy7_tolua_package(vy7_script weapon ${CMAKE_CURRENT_SOURCE_DIR}/lua_weapon.pkg)
vy7_tolua_package(vy7_script ob ${CMAKE_CURRENT_SOURCE_DIR}/lua_ob.pkg)
vy7_tolua_package(vy7_script terrain ${CMAKE_CURRENT_SOURCE_DIR}/lua_terrain.pkg)
vy7_tolua_package(vy7_script player ${CMAKE_CURRENT_SOURCE_DIR}/lua_player.pkg)
vy7_tolua_package(vy7_script ui ${CMAKE_CURRENT_SOURCE_DIR}/lua_ui.pkg)
vy7_tolua_package(vy7_script vehicle ${CMAKE_CURRENT_SOURCE_DIR}/lua_vehicle.pkg)
vy7_tolua_package(vy7_script map ${CMAKE_CURRENT_SOURCE_DIR}/lua_map.pkg)
# The input package's constants come from the input layer's own name lists.
set(VY7_INPUT_PKG ${CMAKE_CURRENT_BINARY_DIR}/lua_input.pkg)
add_custom_command(OUTPUT ${VY7_INPUT_PKG}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/lua_input.pkg.in -DOUT=${VY7_INPUT_PKG}
          -DHEADERS=${CMAKE_SOURCE_DIR}/src/input/iac.h,${CMAKE_SOURCE_DIR}/src/input/imapfn.h
          -P ${CMAKE_SOURCE_DIR}/cmake/InputPackage.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lua_input.pkg.in ${CMAKE_SOURCE_DIR}/cmake/InputPackage.cmake
          ${CMAKE_SOURCE_DIR}/src/input/iac.h ${CMAKE_SOURCE_DIR}/src/input/imapfn.h
  COMMENT "Input package description" VERBATIM)
vy7_tolua_package(vy7_script input ${VY7_INPUT_PKG})
