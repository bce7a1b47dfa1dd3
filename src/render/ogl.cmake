# The device calls GL, GLU and GLEW.
target_link_libraries(vy7_render PUBLIC PkgConfig::GLEW PkgConfig::GLU OpenGL::GL)
