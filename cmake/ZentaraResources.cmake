# Binary resources compiled into every deliverable (namespace BinaryData).
# The images are drawn by tools/ImageGenerator.cpp and committed; a normal build only embeds them.
set(ZENTARA_IMAGE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/images")
set(ZENTARA_RESOURCE_FILES
    "${ZENTARA_IMAGE_DIR}/Button_Off.png"
    "${ZENTARA_IMAGE_DIR}/Button_On.png"
    "${ZENTARA_IMAGE_DIR}/Panel_Switch_OFF.png"
    "${ZENTARA_IMAGE_DIR}/Panel_Switch_ON.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Button.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Button_Hover.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Button_Wide.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Button_Wide_Hover.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Round_Hover.png"
    "${ZENTARA_IMAGE_DIR}/Topbar_Round.png"
    "${ZENTARA_IMAGE_DIR}/Input_Box.png"
    "${ZENTARA_IMAGE_DIR}/Input_Box_Small.png"
    "${ZENTARA_IMAGE_DIR}/Zentara_Knob.png"
    "${ZENTARA_IMAGE_DIR}/Back_Slider_Cropped.png"
    "${ZENTARA_IMAGE_DIR}/Indicator_light.png"
    "${ZENTARA_IMAGE_DIR}/Spectrum_Window.png"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSansCondensed-Bold.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSans.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSans-Bold.ttf"
    "${ZENTARA_IMAGE_DIR}/QRN_Zentara_Logo.png"
    "${ZENTARA_IMAGE_DIR}/Zentara_BG.png"
    "${ZENTARA_IMAGE_DIR}/quarnellogo.png")

juce_add_binary_data(ZentaraResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${ZENTARA_RESOURCE_FILES})

set_target_properties(ZentaraResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
