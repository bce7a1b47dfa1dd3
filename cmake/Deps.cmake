# Third-party libraries, all from Debian packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Synthetic keys and pointer for the input tests.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
include(${CMAKE_CURRENT_LIST_DIR}/Mozjs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Qt5.cmake)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FTGL REQUIRED IMPORTED_TARGET ftgl)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FAUDIO REQUIRED IMPORTED_TARGET FAudio)
# Voice controller link: pair socket, its message buffers (flatc makes their C++), voice logs.
find_package(nng REQUIRED)
find_package(FlatBuffers REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Protobuf.cmake)
pkg_check_modules(LOG4CXX REQUIRED IMPORTED_TARGET liblog4cxx)
include(${CMAKE_CURRENT_LIST_DIR}/Lua.cmake)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The interpreter itself, not a version manager's launcher in front of it: tests start it some
# hundreds of times, and each launch through the manager's shell scripts costs more than Python's own start.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
  OUTPUT_VARIABLE vy7_python RESULT_VARIABLE vy7_python_status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(vy7_python_status EQUAL 0 AND EXISTS "${vy7_python}")
  set(Python3_EXECUTABLE "${vy7_python}")
endif()
# Voice audio: PulseAudio's client library (the endpoint layer), Opus, speexdsp.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
