# The session start-up calls the entry points of these areas.
target_link_libraries(vy7_app PUBLIC vy7_net vy7_ui vy7_hud vy7_world vy7_vegetation vy7_fx vy7_sound vy7_phys
                      vy7_sn vy7_render)
