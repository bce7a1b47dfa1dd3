# The voice control messages: protoc makes their C++ from our schema; the full runtime (not the
# lite one), since receivers strip unknown fields through reflection.
find_package(Protobuf 3.21 REQUIRED)
