# The sort and mapping windows and the file dialogs, driven offscreen through their controls.
add_executable(test_dialogs ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp)
target_link_libraries(test_dialogs PRIVATE vqx_uitestmain)
gtest_discover_tests(test_dialogs DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# Keyboard and screen-reader access to the windows, driven offscreen through their keys.
add_executable(test_access_windows ${CMAKE_CURRENT_LIST_DIR}/test_access_windows.cpp)
target_link_libraries(test_access_windows PRIVATE vqx_uitestmain)
gtest_discover_tests(test_access_windows DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The value bars and the keyboard in the edit strip, the store dialogs and the lists.
add_executable(test_bar_windows ${CMAKE_CURRENT_LIST_DIR}/test_bar_windows.cpp)
target_link_libraries(test_bar_windows PRIVATE vqx_uitestmain)
gtest_discover_tests(test_bar_windows DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Crash recovery at start: the question for each copy left, and the notice when none can be kept.
add_executable(test_recovery_windows ${CMAKE_CURRENT_LIST_DIR}/test_recovery_windows.cpp)
target_link_libraries(test_recovery_windows PRIVATE vqx_uitestmain)
gtest_discover_tests(test_recovery_windows DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
