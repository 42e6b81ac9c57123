# The display widgets, drawn offscreen: no display server is needed.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(test_widgets test_widgets.cpp)
target_link_libraries(test_widgets PRIVATE vqx_widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_widgets DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The value bar, through real mouse, wheel and key events.
add_executable(test_bars test_bars.cpp)
target_link_libraries(test_bars PRIVATE vqx_widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_bars DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Our widgets as screen readers and keyboard users meet them, at 100 % and again at 200 %.
add_executable(test_access test_access.cpp)
target_link_libraries(test_access PRIVATE vqx_skin Qt6::Test GTest::gtest)
gtest_discover_tests(test_access DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
gtest_discover_tests(test_access DISCOVERY_TIMEOUT 60 TEST_SUFFIX .at200
  PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
