# The wide packed-name alphabet's ideograph table is generated at build time from
# Python's gb2312 codec (tools/gen_pname_gb2312.py checks count and range).
set(PNAME_TABLE_CPP ${CMAKE_CURRENT_BINARY_DIR}/pname_gb2312.cpp)
add_custom_command(
  OUTPUT ${PNAME_TABLE_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_pname_gb2312.py ${PNAME_TABLE_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_pname_gb2312.py
  COMMENT "Generating the packed-name ideograph table"
  VERBATIM)
target_sources(vy7_core PRIVATE ${PNAME_TABLE_CPP})
