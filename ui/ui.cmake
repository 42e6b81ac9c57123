find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vqx_ui STATIC
  ui/Artwork.cpp
  ui/Skin.cpp
  ui/ImageLamp.cpp
  ui/clsEgg.cpp
  ui/mdiMain.cpp
  ui/frmPatches.cpp
  ui/frmSplashScreen.cpp
  ui/frmAbout.cpp
  ui/frmAboutControls.cpp
  ui/frmWarning.cpp
  ui/EditorApp.cpp
  ui/frmTools.cpp
  ui/frmPatchStore.cpp
  ui/Messages.cpp
  ui/frmSysExReceive.cpp
  ui/frmSysExSend.cpp
  ui/frmSimulator.cpp
)
target_include_directories(vqx_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vqx_ui PUBLIC vqx vqx_widgets Qt6::Widgets)
# The sort and mapping windows and the file dialogs.
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/dialogs.cmake)
  include(ui/dialogs.cmake)
endif()
# Real-time mode: the patch edit strip and the virtual MIDI board.
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/realtime.cmake)
  include(ui/realtime.cmake)
endif()
qt_add_resources(vqx_ui "skin" PREFIX "/skin" BASE ui/art FILES
  ui/art/arrow-left.svg ui/art/arrow-right.svg ui/art/arrow-up.svg ui/art/arrow-down.svg)

add_executable(vqx-editor app/main.cpp)
target_link_libraries(vqx-editor PRIVATE vqx_ui)
