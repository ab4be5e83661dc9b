# JUCE's VST 2.4 code includes <pluginterfaces/vst2.x/aeffect.h> and <aeffectx.h>. Debian's fst-dev provides an
# independent implementation of that interface under <pluginterfaces/fst/>; these shims forward to it.
find_path(FST_INCLUDE_DIR pluginterfaces/fst/aeffectx.h REQUIRED)

# FST leaves some opcodes without their numbers (it gives them values no host sends). Two of them carry the
# plug-in's tail, so they get the numbers of the VST 2.4 interface: effGetTailSize (52), which hosts send to ask
# for the tail, and audioMasterIOChanged (13), which the plug-in sends when its latency or tail has changed.
# Both sides use this: the plug-in, and the host tool and tests through JUCE's hosting code.
set(TARVOLEN_FST_NUMBERED_OPCODES
"#define effGetTailSize tarvolen_fst_unnumbered_effGetTailSize
#define audioMasterIOChanged tarvolen_fst_unnumbered_audioMasterIOChanged
#include <pluginterfaces/fst/aeffectx.h>
#undef effGetTailSize
#undef audioMasterIOChanged
static constexpr t_fstPluginOpcode effGetTailSize = (t_fstPluginOpcode) 52;
static constexpr AudioMasterOpcodesX audioMasterIOChanged = (AudioMasterOpcodesX) 13;
")

# For the plug-in: FST with those two numbers (aeffect.h, which JUCE includes first, brings in both headers).
set(TARVOLEN_VST2_SHIM ${CMAKE_BINARY_DIR}/vst2-shim)
file(WRITE ${TARVOLEN_VST2_SHIM}/pluginterfaces/vst2.x/aeffect.h.in
    "#pragma once\n${TARVOLEN_FST_NUMBERED_OPCODES}")
file(WRITE ${TARVOLEN_VST2_SHIM}/pluginterfaces/vst2.x/aeffectx.h.in "#pragma once\n#include \"aeffect.h\"\n")
foreach(header aeffect.h aeffectx.h)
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
${TARVOLEN_FST_NUMBERED_OPCODES}#undef VstSpeakerArrangement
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
