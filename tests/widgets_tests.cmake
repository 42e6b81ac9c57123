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

# The compare window beside the editor: opening a second library, the marks, the copies, the
# drags onto the other windows.
add_executable(test_compare test_compare.cpp)
target_link_libraries(test_compare PRIVATE vqx_uitestmain)
gtest_discover_tests(test_compare DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The find window: names found in every file under the folders as the files change, copies into
# the library, the lists of equal sounds.
add_executable(test_find test_find.cpp)
target_link_libraries(test_find PRIVATE vqx_uitestmain)
gtest_discover_tests(test_find DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The MIDI monitor: what it makes of each message, the tap on the ports, its history, and the
# window receiving a dump from the simulated preamp.
add_executable(test_monitor test_monitor.cpp)
target_link_libraries(test_monitor PRIVATE vqx_uitestmain)
gtest_discover_tests(test_monitor DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Files from the desktop: named on the command line, dropped on the windows, reopened from the
# recent files.
add_executable(test_desktop test_desktop.cpp)
target_link_libraries(test_desktop PRIVATE vqx_uitestmain)
gtest_discover_tests(test_desktop DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
