# The MIDI device vanishing under the windows: each test starts a JACK dummy server under a name
# of its own and kills it by its PID, so the shared server of the other JACK tests is left alone.
add_executable(test_device_vanish ${CMAKE_CURRENT_LIST_DIR}/test_device_vanish.cpp)
target_link_libraries(test_device_vanish PRIVATE vqx_uitestmain)
target_compile_definitions(test_device_vanish PRIVATE VQX_SCRIPTS_DIR="${CMAKE_SOURCE_DIR}/scripts"
  VQXTOOL_PATH="$<TARGET_FILE:vqxtool>")
add_dependencies(test_device_vanish vqxtool)
gtest_discover_tests(test_device_vanish DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
