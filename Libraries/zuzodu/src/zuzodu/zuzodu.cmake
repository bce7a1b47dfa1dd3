# The voice model is Qt objects (signals, an item model): moc runs over its headers. Qt and
# OpenSSL stay private, so programs that only call the façade keep their compile flags.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
target_link_libraries(${target} PRIVATE Qt5::Core Qt5::Network PkgConfig::LIBCRYPTO)
