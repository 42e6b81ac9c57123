# The sort and mapping windows and the file dialogs, driven offscreen through their controls.
add_executable(test_dialogs ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp)
target_link_libraries(test_dialogs PRIVATE vqx_uitestmain)
gtest_discover_tests(test_dialogs DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
