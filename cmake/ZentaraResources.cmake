# Binary resources compiled into every deliverable (namespace BinaryData).
set(ZENTARA_RESOURCE_FILES
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSansCondensed-Bold.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSans.ttf"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/DejaVuSans-Bold.ttf")

juce_add_binary_data(ZentaraResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${ZENTARA_RESOURCE_FILES})

set_target_properties(ZentaraResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
