# JUCE's VST 2.4 code includes <pluginterfaces/vst2.x/aeffect.h> and <aeffectx.h>. Debian's fst-dev provides an
# independent implementation of that interface under <pluginterfaces/fst/>; these shims forward to it.
find_path(FST_INCLUDE_DIR pluginterfaces/fst/aeffectx.h REQUIRED)

# For the plug-in: forward as they are.
set(TARVOLEN_VST2_SHIM ${CMAKE_BINARY_DIR}/vst2-shim)
foreach(header aeffect.h aeffectx.h)
    file(WRITE ${TARVOLEN_VST2_SHIM}/pluginterfaces/vst2.x/${header}.in
        "#pragma once\n#include <pluginterfaces/fst/${header}>\n")
    configure_file(${TARVOLEN_VST2_SHIM}/pluginterfaces/vst2.x/${header}.in
        ${TARVOLEN_VST2_SHIM}/pluginterfaces/vst2.x/${header} COPYONLY)
endforeach()

if(TARVOLEN_BUILD_PLUGIN)
    juce_set_vst2_sdk_path(${TARVOLEN_VST2_SHIM})
endif()

# For the host tool: JUCE's hosting code sizes a speaker arrangement for eight inline speaker slots, while FST
# declares a flexible array, and the plug-in side of JUCE writes one byte past the end of FST's pin properties
# (into what the VST 2.4 layout reserves). Give the host the VST 2.4 layouts so the structures it hands to a
# plug-in are the size that plug-ins expect.
set(TARVOLEN_VST2_HOST_SHIM ${CMAKE_BINARY_DIR}/vst2-host-shim)
file(WRITE ${TARVOLEN_VST2_HOST_SHIM}/pluginterfaces/vst2.x/aeffect.h.in
    "#pragma once\n#include \"aeffectx.h\"\n")
file(WRITE ${TARVOLEN_VST2_HOST_SHIM}/pluginterfaces/vst2.x/aeffectx.h.in
"#pragma once
#define VstSpeakerArrangement TarvolenFstFlexibleSpeakerArrangement
#define VstPinProperties TarvolenFstShortPinProperties
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement
#undef VstPinProperties
struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
};
")
foreach(header aeffect.h aeffectx.h)
    configure_file(${TARVOLEN_VST2_HOST_SHIM}/pluginterfaces/vst2.x/${header}.in
        ${TARVOLEN_VST2_HOST_SHIM}/pluginterfaces/vst2.x/${header} COPYONLY)
endforeach()
