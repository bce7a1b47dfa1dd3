# Qt 5 for the voice client (Core, Network, Sql, Xml), the dialog programs (Widgets) and the
# tests (Test). Found once here, so every folder sees the same imported targets.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Sql Xml Widgets Test)
