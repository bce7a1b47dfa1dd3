# The file layer feeds libxml2 through its input callbacks; the XML loaders parse with it.
target_link_libraries(vy7_core PUBLIC PkgConfig::LIBXML2)
# Archive entries are checked against their CRC-32 with zlib's.
target_link_libraries(vy7_core PRIVATE PkgConfig::ZLIB)
