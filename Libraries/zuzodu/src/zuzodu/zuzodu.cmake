# The voice model is Qt objects (signals, an item model): moc runs over its headers. Qt and
# OpenSSL stay private, so programs that only call the façade keep their compile flags.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
target_link_libraries(${target} PRIVATE Qt5::Core Qt5::Network Qt5::Sql PkgConfig::LIBCRYPTO PkgConfig::LOG4CXX)
# The cipher-string expansion builds a throw-away TLS context: libssl itself.
pkg_check_modules(LIBSSL REQUIRED IMPORTED_TARGET libssl)
target_link_libraries(${target} PRIVATE PkgConfig::LIBSSL)
# Voice audio: the codec and the speech processor.
target_link_libraries(${target} PRIVATE PkgConfig::OPUS PkgConfig::SPEEXDSP)
