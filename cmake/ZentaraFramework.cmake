# The framework's modules, built from a copy in the build folder with our own fixes applied.
#
# The installed modules stay untouched: at configure time they are copied to
# ${CMAKE_BINARY_DIR}/juce_modules, each fix below is applied to the copy as a textual
# replacement that must match exactly once, and every target the framework's package defined
# is pointed at the copy. The copy sits inside the build folder, so compiler caches that
# strip a common base folder still see the same relative paths in every checkout.
#
# Include after find_package(JUCE) and before any target links a framework module.

set(ZENTARA_JUCE_ORIGINAL_MODULES "${JUCE_MODULES_DIR}")
set(ZENTARA_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce_modules")

if(NOT IS_DIRECTORY "${ZENTARA_JUCE_ORIGINAL_MODULES}/juce_core")
    message(FATAL_ERROR "The framework's modules were not found at '${ZENTARA_JUCE_ORIGINAL_MODULES}'")
endif()

# Each fix: the file (relative to the modules folder), the text to find and its replacement.
#
# The VST3 wrapper copies each bus's channel mapping, which holds a vector, before every
# process call: one heap allocation per block on the audio thread. A reference does the same
# without the copy.
set(_zentara_fix_files "juce_audio_processors/format_types/juce_VST3Common.h")
set(_zentara_fix_find_0 "            const auto mapping = map[busIndex];\n")
set(_zentara_fix_replace_0 "            const auto& mapping = map[busIndex];\n")

# On Linux every open editor of the plug-in adds the host's run loop to a multiset, and a
# closing editor removed all entries of that loop: with two editors open on one host loop,
# closing one detached the plug-in's events from the host and the other editor froze (no
# timers, no redraws). A closing editor now removes its own entry only.
list(APPEND _zentara_fix_files "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(_zentara_fix_find_1 "            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });\n")
set(_zentara_fix_replace_1 "            refreshAttachedEventLoop ([this, runLoop]\n            {\n                const auto entry = hostRunLoops.find (runLoop);\n                if (entry != hostRunLoops.end())\n                    hostRunLoops.erase (entry);\n            });\n")

# On Linux the context's native part dereferences its frame-buffer configuration when the
# render thread creates the context, also when the display offered none (an X server
# without GLX: some remote sessions, virtual machines and headless set-ups), which took the
# whole host down. Without a configuration there is no context: the framework then never
# initialises one and draws nothing, and the editor checks the display before attaching.
list(APPEND _zentara_fix_files "juce_opengl/native/juce_OpenGL_linux_X11.h")
set(_zentara_fix_find_2 "    InitResult initialiseOnRenderThread (OpenGLContext& c)\n    {\n        XWindowSystemUtilities::ScopedXLock xLock;\n")
set(_zentara_fix_replace_2 "    InitResult initialiseOnRenderThread (OpenGLContext& c)\n    {\n        XWindowSystemUtilities::ScopedXLock xLock;\n\n        if (bestConfig == nullptr)\n            return InitResult::fatal;\n")

# Copy everything (file(COPY) skips files whose time stamps already match), then write the
# fixed files, only when their content changes, so a new configure does not rebuild them.
set(_zentara_excludes)
foreach(_file IN LISTS _zentara_fix_files)
    list(APPEND _zentara_excludes REGEX "/${_file}$" EXCLUDE)
endforeach()
file(COPY "${ZENTARA_JUCE_ORIGINAL_MODULES}/" DESTINATION "${ZENTARA_JUCE_MODULES}" ${_zentara_excludes})

list(LENGTH _zentara_fix_files _zentara_fix_count)
math(EXPR _zentara_fix_last "${_zentara_fix_count} - 1")

foreach(_index RANGE ${_zentara_fix_last})
    list(GET _zentara_fix_files ${_index} _file)
    set(_find "${_zentara_fix_find_${_index}}")
    set(_replace "${_zentara_fix_replace_${_index}}")

    file(READ "${ZENTARA_JUCE_ORIGINAL_MODULES}/${_file}" _content)

    string(FIND "${_content}" "${_find}" _first)
    string(FIND "${_content}" "${_find}" _last REVERSE)
    if(_first EQUAL -1)
        message(FATAL_ERROR "Framework fix ${_index} does not apply: its text is not in ${_file}")
    endif()
    if(NOT _first EQUAL _last)
        message(FATAL_ERROR "Framework fix ${_index} does not apply: its text occurs more than once in ${_file}")
    endif()

    string(REPLACE "${_find}" "${_replace}" _content "${_content}")
    file(WRITE "${CMAKE_BINARY_DIR}/juce_fixes/${_file}" "${_content}")
    file(COPY_FILE "${CMAKE_BINARY_DIR}/juce_fixes/${_file}" "${ZENTARA_JUCE_MODULES}/${_file}" ONLY_IF_DIFFERENT)

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZENTARA_JUCE_ORIGINAL_MODULES}/${_file}")
endforeach()

# Point every target the package made at the copy: sources, include folders and the module
# paths that the plug-in helpers read later.
set(_zentara_path_properties
    INTERFACE_SOURCES
    INTERFACE_INCLUDE_DIRECTORIES
    INTERFACE_JUCE_MODULE_PATH
    INTERFACE_JUCE_MODULE_SOURCES
    INTERFACE_JUCE_MODULE_HEADERS
    INTERFACE_LINK_DIRECTORIES)

get_property(_zentara_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
set(_zentara_moved 0)

foreach(_target IN LISTS _zentara_targets)
    foreach(_property IN LISTS _zentara_path_properties)
        get_property(_is_set TARGET ${_target} PROPERTY ${_property} SET)
        if(NOT _is_set)
            continue()
        endif()

        get_property(_value TARGET ${_target} PROPERTY ${_property})
        string(REPLACE "${ZENTARA_JUCE_ORIGINAL_MODULES}" "${ZENTARA_JUCE_MODULES}" _moved "${_value}")

        if(NOT _moved STREQUAL _value)
            set_property(TARGET ${_target} PROPERTY ${_property} "${_moved}")
            math(EXPR _zentara_moved "${_zentara_moved} + 1")
        endif()
    endforeach()
endforeach()

if(NOT TARGET juce_audio_processors OR _zentara_moved EQUAL 0)
    message(FATAL_ERROR "The framework's module targets were not found: include this after find_package(JUCE)")
endif()

get_target_property(_zentara_processors_path juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
if(NOT _zentara_processors_path STREQUAL ZENTARA_JUCE_MODULES)
    message(FATAL_ERROR "juce_audio_processors still builds from '${_zentara_processors_path}'")
endif()

set(JUCE_MODULES_DIR "${ZENTARA_JUCE_MODULES}")
message(STATUS "Framework modules built from ${ZENTARA_JUCE_MODULES} (fixes applied: ${_zentara_fix_count})")
