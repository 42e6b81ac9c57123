# A long random session through every window against the simulated preamp in-process. It runs
# for about a minute in an optimised build and several under the sanitizers.
add_executable(test_soak ${CMAKE_CURRENT_LIST_DIR}/test_soak.cpp)
target_link_libraries(test_soak PRIVATE vqx_uitestmain)
gtest_discover_tests(test_soak DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 900 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
