# The controller messages' C++ is made by flatc from our schema.
set(ivc_generated ${CMAKE_CURRENT_BINARY_DIR}/ivc_controller_generated.h)
add_custom_command(OUTPUT ${ivc_generated}
  COMMAND flatbuffers::flatc --cpp --scoped-enums -o ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/ivc_controller.fbs
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ivc_controller.fbs flatbuffers::flatc
  COMMENT "flatc ivc_controller.fbs")
target_sources(${target} PRIVATE ${ivc_generated})
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
# Private: their compile flags (-pthread) would keep every test program from its precompiled header.
target_link_libraries(${target} PRIVATE nng::nng flatbuffers::flatbuffers_shared PkgConfig::LOG4CXX)
