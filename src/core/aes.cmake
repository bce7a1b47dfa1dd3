# The block cipher runs on OpenSSL's libcrypto.
target_link_libraries(vy7_core PUBLIC PkgConfig::LIBCRYPTO)
