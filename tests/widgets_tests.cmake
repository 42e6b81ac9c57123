# The display widgets, drawn offscreen: no display server is needed.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(test_widgets test_widgets.cpp)
target_link_libraries(test_widgets PRIVATE vqx_widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_widgets DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
