find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(CMAKE_AUTOMOC ON)

# The front-panel display widgets: seven-segment read-outs, the dot-matrix text display, the
# round picture buttons and the value bars. They need nothing from the editor itself.
add_library(vqx_widgets STATIC
  ui/widgets/ActivityLamp.h
  ui/widgets/ActivityLamp.cpp
  ui/widgets/Announce.h
  ui/widgets/ButtonEx.h
  ui/widgets/ButtonEx.cpp
  ui/widgets/DigitalDisplay.h
  ui/widgets/DigitalDisplay.cpp
  ui/widgets/FocusMark.h
  ui/widgets/FocusMark.cpp
  ui/widgets/Glyphs5x7.h
  ui/widgets/Glyphs5x7.cpp
  ui/widgets/LiquidDisplay.h
  ui/widgets/LiquidDisplay.cpp
  ui/widgets/SkinBar.h
  ui/widgets/SkinBar.cpp
)
target_include_directories(vqx_widgets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vqx_widgets PUBLIC Qt6::Widgets)

# The look: artwork drawn in code, the skinned window mechanics, the lamps.
add_library(vqx_skin STATIC
  ui/skin/Artwork.h
  ui/skin/Artwork.cpp
  ui/skin/Skin.h
  ui/skin/Skin.cpp
  ui/skin/Twips.h
  ui/skin/ImageLamp.h
  ui/skin/ImageLamp.cpp
)
target_link_libraries(vqx_skin PUBLIC vqx_support vqx_widgets Qt6::Widgets)
qt_add_resources(vqx_skin "skin" PREFIX "/skin" BASE ui/skin/art FILES
  ui/skin/art/arrow-left.svg ui/skin/art/arrow-right.svg ui/skin/art/arrow-up.svg
  ui/skin/art/arrow-down.svg)

# The windows, each on the shared context, and what they have in common: message boxes,
# questions, the file dialogs and the file commands.
add_library(vqx_windows STATIC
  ui/common/Messages.h
  ui/common/Messages.cpp
  ui/common/UiScale.h
  ui/common/UiScale.cpp
  ui/common/clsCommonDlg.h
  ui/common/clsCommonDlg.cpp
  ui/common/FileCommands.h
  ui/common/FileCommands.cpp
  ui/common/Caption.h
  ui/common/Caption.cpp
  ui/common/Commands.h
  ui/common/Commands.cpp
  ui/common/PatchDrag.h
  ui/common/PatchDrag.cpp
  ui/common/FirstPaint.h
  ui/common/FirstPaint.cpp
  ui/windows/DumpWindowLayout.h
  ui/windows/clsEgg.cpp
  ui/windows/frmAbout.cpp
  ui/windows/frmAboutControls.cpp
  ui/windows/CompareModels.h
  ui/windows/CompareModels.cpp
  ui/windows/frmCompare.h
  ui/windows/frmCompare.cpp
  ui/windows/LibraryWindowParts.h
  ui/windows/LibraryWindowParts.cpp
  ui/windows/frmFind.h
  ui/windows/frmFind.cpp
  ui/windows/frmHelp.h
  ui/windows/frmHelp.cpp
  ui/windows/frmMIDIBoard.cpp
  ui/windows/frmMIDIMapping.cpp
  ui/windows/frmMIDIMonitor.h
  ui/windows/frmMIDIMonitor.cpp
  ui/windows/frmMappingStore.cpp
  ui/windows/frmPatchStore.cpp
  ui/windows/frmPatches.cpp
  ui/windows/frmSimulator.cpp
  ui/windows/frmSort.cpp
  ui/windows/frmSplashScreen.cpp
  ui/windows/frmSysExReceive.cpp
  ui/windows/frmSysExSend.cpp
  ui/windows/frmTools.cpp
  ui/windows/frmVQXEdit.cpp
  ui/windows/frmWarning.cpp
  ui/windows/PanelKeys.h
  ui/windows/PanelKeys.cpp
  ui/windows/PatchStrip.h
  ui/windows/PatchStrip.cpp
)
target_link_libraries(vqx_windows PUBLIC vqx_context vqx_skin vqx_widgets Qt6::Widgets)
# The help page travels inside the program.
qt_add_resources(vqx_windows "help" PREFIX "/help" BASE ui/windows/help FILES
  ui/windows/help/help.html)

# The frame that holds the windows, and the editor's start.
add_library(vqx_ui STATIC
  ui/mdiMain.h
  ui/mdiMain.cpp
  ui/EditorApp.h
  ui/EditorApp.cpp
)
target_link_libraries(vqx_ui PUBLIC vqx_windows)

add_executable(vqx-editor app/main.cpp)
target_link_libraries(vqx-editor PRIVATE vqx_ui)
