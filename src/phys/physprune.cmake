# The exact checks of physprune.cpp must round as ODE's own build does: no fused multiply-add.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/physprune.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
