// Holds the libraries' shared precompiled header (cmake/Area.cmake); its object joins nothing.
