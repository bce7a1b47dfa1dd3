# Tree growth must give the same single-precision numbers on every build: no fused
# multiply-add, no reassociation.
target_compile_options(vy7_treekit PRIVATE -ffp-contract=off -fno-fast-math)
