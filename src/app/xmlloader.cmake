# The interface's XML input hooks live with the interface; until src/ui builds as an area of
# its own, they are compiled here.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/ui/CMakeLists.txt)
  target_sources(vy7_app PRIVATE ${CMAKE_SOURCE_DIR}/src/ui/uixml.cpp)
endif()
