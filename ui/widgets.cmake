# The front-panel display widgets: seven-segment read-outs, the dot-matrix text display and
# the round picture buttons. They need nothing from the editor itself.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vqx_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ButtonEx.h
  ${CMAKE_CURRENT_LIST_DIR}/ButtonEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DigitalDisplay.h
  ${CMAKE_CURRENT_LIST_DIR}/DigitalDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Glyphs5x7.h
  ${CMAKE_CURRENT_LIST_DIR}/Glyphs5x7.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiquidDisplay.h
  ${CMAKE_CURRENT_LIST_DIR}/LiquidDisplay.cpp
)
set_target_properties(vqx_widgets PROPERTIES AUTOMOC ON)
target_include_directories(vqx_widgets PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vqx_widgets PUBLIC Qt6::Widgets)
