# A faster linker where one is installed (lld, else mold); the system one otherwise. Not mold
# first: Debian's mold can place an executable's RELRO segment a few bytes before a page it left
# unmapped, and the loader then refuses to start the program ("cannot apply additional memory
# protection after relocation"), depending only on the build's sizes (even its folder's length).
include(CheckLinkerFlag)
foreach(linker lld mold)
  check_linker_flag(CXX "-fuse-ld=${linker}" VY7_LINKER_${linker})
  if(VY7_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  endif()
endforeach()
