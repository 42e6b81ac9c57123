# Real-time mode: the patch edit strip and the virtual MIDI board.
target_sources(vqx_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmVQXEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/frmVQXEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMIDIBoard.h
  ${CMAKE_CURRENT_LIST_DIR}/frmMIDIBoard.cpp
)
