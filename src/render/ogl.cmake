# The device calls GL, GLU and GLEW, the game debug log and the frame clock of the shell, and
# counts its draws in the object world's statistics.
target_link_libraries(vy7_render PUBLIC PkgConfig::GLEW PkgConfig::GLU OpenGL::GL vy7_app vy7_world)
# The shell and the device call each other: let the linker scan the cycle often enough.
set_property(TARGET vy7_render PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
