# JUCE settings shared by every target that compiles JUCE: the plug-in targets and the static copies below.
add_library(tarvolen_juce_config INTERFACE)
target_compile_definitions(tarvolen_juce_config INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # Debian's JUCE does not bundle the codec libraries; the plug-in reads and writes no compressed audio.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(TARVOLEN_JUCE_MODULES
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_core
    juce::juce_data_structures
    juce::juce_dsp
    juce::juce_events
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra)

# A static library holding one compiled copy of the JUCE modules. Its consumers get JUCE's include paths and
# settings but not the module sources again, so tests and tools do not recompile JUCE.
function(tarvolen_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            ${TARVOLEN_JUCE_MODULES}
            juce::juce_recommended_config_flags
            # Debian's JUCE decodes images with the system's libpng and libjpeg.
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PUBLIC
            tarvolen_juce_config)
    target_compile_definitions(${name} PUBLIC JUCE_STANDALONE_APPLICATION=0)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
