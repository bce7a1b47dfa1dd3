# The script packages' bindings, generated from their descriptions by tolua++.
target_link_libraries(vy7_script PUBLIC vy7_tolua)
vy7_tolua_package(vy7_script fp ${CMAKE_CURRENT_SOURCE_DIR}/lua_fp.pkg)
vy7_tolua_package(vy7_script cfg ${CMAKE_CURRENT_SOURCE_DIR}/lua_cfg.pkg)
vy7_tolua_package(vy7_script tutorial ${CMAKE_CURRENT_SOURCE_DIR}/lua_tutorial.pkg)
vy7_tolua_package(vy7_script scenario ${CMAKE_CURRENT_SOURCE_DIR}/lua_scenario.pkg)
vy7_tolua_package(vy7_script strat ${CMAKE_CURRENT_SOURCE_DIR}/lua_strat.pkg)
