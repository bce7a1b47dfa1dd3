# The voice model is Qt objects (signals, an item model): moc runs over its headers. Qt and
# OpenSSL stay private, so programs that only call the façade keep their compile flags.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
target_link_libraries(${target} PRIVATE Qt5::Core Qt5::Network Qt5::Sql PkgConfig::LIBCRYPTO PkgConfig::LOG4CXX)
# The cipher-string expansion builds a throw-away TLS context: libssl itself.
pkg_check_modules(LIBSSL REQUIRED IMPORTED_TARGET libssl)
target_link_libraries(${target} PRIVATE PkgConfig::LIBSSL)
# Voice audio: the codec and the speech processor.
target_link_libraries(${target} PRIVATE PkgConfig::OPUS PkgConfig::SPEEXDSP)
# Voice playback: the jitter buffer and resampler (speexdsp), old Speex packets (speex) and sound
# files (sndfile).
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(${target} PRIVATE PkgConfig::SPEEX)
target_link_libraries(${target} PUBLIC PkgConfig::SNDFILE)
# The cue sounds: tones our tool writes at build time, compiled in as ":/cue_on.ogg" and
# ":/cue_off.ogg".
if(NOT TARGET cue_tones)
  add_executable(cue_tones ${CMAKE_SOURCE_DIR}/tools/cue_tones.cpp)
  target_link_libraries(cue_tones PRIVATE PkgConfig::SNDFILE)
endif()
set(_cues ${CMAKE_CURRENT_BINARY_DIR}/cues)
add_custom_command(OUTPUT ${_cues}/cue_on.ogg ${_cues}/cue_off.ogg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_cues}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:cue_tones> ${_cues}/cue_on.ogg ${_cues}/cue_off.ogg
  DEPENDS cue_tones
  COMMENT "Writing the voice cue sounds")
# Written only when it differs, so a configure run doesn't rebuild the resources.
file(CONFIGURE OUTPUT ${_cues}/zuzodu_cues.qrc CONTENT "<RCC>\n  <qresource prefix=\"/\">\n    <file>cue_on.ogg</file>\n    <file>cue_off.ogg</file>\n  </qresource>\n</RCC>\n")
set(_cues_cpp ${_cues}/qrc_zuzodu_cues.cpp)
add_custom_command(OUTPUT ${_cues_cpp}
  COMMAND Qt5::rcc --name zuzodu_cues --output ${_cues_cpp} ${_cues}/zuzodu_cues.qrc
  DEPENDS ${_cues}/zuzodu_cues.qrc ${_cues}/cue_on.ogg ${_cues}/cue_off.ogg
  WORKING_DIRECTORY ${_cues})
target_sources(${target} PRIVATE ${_cues_cpp})
