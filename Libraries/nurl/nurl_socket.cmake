# The socket layer lives with the platform headers but only the transport links it.
target_sources(nurl PRIVATE ${CMAKE_SOURCE_DIR}/Libraries/platform/plat_socket.cpp)
