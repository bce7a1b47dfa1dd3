// Holds the test programs' shared precompiled header (cmake/Testing.cmake); never run.
int main() { return 0; }
