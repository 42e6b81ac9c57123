# Floods at the MIDI input: the hand-over's bounds in-process, and a flood from an outside
# device (python-rtmidi) over a JACK dummy server that the test starts under a name of its own.
add_executable(test_flood ${CMAKE_CURRENT_LIST_DIR}/test_flood.cpp)
target_link_libraries(test_flood PRIVATE vqx_uitestmain)
target_compile_definitions(test_flood PRIVATE
  VQX_PEER_DIR="${CMAKE_CURRENT_LIST_DIR}/peer"
  VQX_SCRIPTS_DIR="${CMAKE_SOURCE_DIR}/scripts")
gtest_discover_tests(test_flood DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
