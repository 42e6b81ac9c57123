# The patch edit strip and the virtual MIDI board, against the simulated preamp in-process.
add_executable(test_realtime ${CMAKE_CURRENT_LIST_DIR}/test_realtime.cpp)
target_link_libraries(test_realtime PRIVATE vqx_uitestmain)
gtest_discover_tests(test_realtime DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
