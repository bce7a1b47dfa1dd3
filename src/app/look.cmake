# The camera, the origin shift and the look views call into the player view, terrain, weapons,
# vehicles, first-person and tutorial code.
target_link_libraries(vy7_app PUBLIC vy7_hud vy7_world vy7_weap vy7_veh vy7_fps vy7_script)
