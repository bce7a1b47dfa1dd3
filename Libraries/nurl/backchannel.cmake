# The encrypted back channel runs over ENet with libsodium's key exchange and secret boxes.
target_link_libraries(nurl PUBLIC PkgConfig::ENET PkgConfig::SODIUM)
