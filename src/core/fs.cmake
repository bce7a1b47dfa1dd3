# The file layer feeds libxml2 through its input callbacks; the XML loaders parse with it.
target_link_libraries(vy7_core PUBLIC PkgConfig::LIBXML2)
