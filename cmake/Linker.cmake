# A faster linker where one is installed (mold, else lld); the system one otherwise.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX "-fuse-ld=${linker}" VY7_LINKER_${linker})
  if(VY7_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    if(linker STREQUAL "mold")
      # Debian's mold can start the read-only-after-relocation range at a one-byte .tbss lying
      # on a page no segment maps; the loader's mprotect then fails and the program can't start.
      # Each segment on its own pages puts the range at its segment's start.
      check_linker_flag(CXX "-fuse-ld=mold;-Wl,-z,separate-loadable-segments" VY7_MOLD_SEPARATE)
      if(VY7_MOLD_SEPARATE)
        add_link_options(-Wl,-z,separate-loadable-segments)
      else()
        add_link_options(-Wl,-z,norelro)
      endif()
    endif()
    message(STATUS "Linking with ${linker}")
    break()
  endif()
endforeach()
