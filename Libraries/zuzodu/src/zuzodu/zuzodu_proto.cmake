# The control messages' C++ is made by protoc from our schema. protoc warns that the schema has
# no syntax line: proto2 is what the protocol is, and the schema states none.
set(zuzodu_proto_out ${CMAKE_CURRENT_BINARY_DIR}/zuzodu_proto)
add_custom_command(
  OUTPUT ${zuzodu_proto_out}/Zuzodu.pb.cc ${zuzodu_proto_out}/Zuzodu.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zuzodu_proto_out}
  COMMAND protobuf::protoc --cpp_out=${zuzodu_proto_out} -I${CMAKE_CURRENT_SOURCE_DIR}
          ${CMAKE_CURRENT_SOURCE_DIR}/Zuzodu.proto
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Zuzodu.proto protobuf::protoc
  COMMENT "protoc Zuzodu.proto")
target_sources(${target} PRIVATE ${zuzodu_proto_out}/Zuzodu.pb.cc)
set_source_files_properties(${zuzodu_proto_out}/Zuzodu.pb.cc PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                            SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "-w")
target_include_directories(${target} PUBLIC ${zuzodu_proto_out})
# Private, as the other voice libraries: its compile flags would reach every program.
target_link_libraries(${target} PRIVATE protobuf::libprotobuf)
