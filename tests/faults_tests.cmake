# Saves on a failing disk: a read-only folder, a disk that fills up mid-file, a folder that goes
# away before the commit; through the file writers and through the Tools panel.
add_executable(test_faults ${CMAKE_CURRENT_LIST_DIR}/test_faults_files.cpp)
target_link_libraries(test_faults PRIVATE vqx_uitestmain)
gtest_discover_tests(test_faults DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
