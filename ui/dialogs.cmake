# The sort and mapping windows, the mapping entry dialog and the file dialogs.
target_sources(vqx_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clsCommonDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/clsCommonDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmSort.h
  ${CMAKE_CURRENT_LIST_DIR}/frmSort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMIDIMapping.h
  ${CMAKE_CURRENT_LIST_DIR}/frmMIDIMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMappingStore.h
  ${CMAKE_CURRENT_LIST_DIR}/frmMappingStore.cpp
)
