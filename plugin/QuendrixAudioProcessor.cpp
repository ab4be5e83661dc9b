/*
 * Joins the effect engine to a JUCE host. The constructor builds the parameter records, hands them
 * to the parameter manager, and then sets up presets and the tail report, which both rely on that
 * manager. From then on a parameter change runs its record's callback, which passes the plain
 * value to the effect, while processBlock takes pending changes first and then runs the effect in
 * place on the host's buffer. Saved state goes through the preset manager. The tail length is
 * worked out from the flavour parameters' values and the delay tempo that processBlock stores.
 */
#include "plugin/QuendrixAudioProcessor.h"

#include "framework/presets/PresetFolders.h"
#include "framework/platform/ProductConstants.h"
#include "resources/EmbeddedResources.h"

#include <cmath>

namespace quendrix
{
namespace resources = tarvolen::resources;

QuendrixAudioProcessor::QuendrixAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      effect (this)
{
    // The order of the steps from here to the end of the constructor matters: the records must be
    // complete before the manager gets them, the preset manager works on that manager, and the
    // tail reporter reads values the manager provides.
    juce::Array<ParamData> records;
    initCoreParams (records);
    initPluginParams (records);

    juce::Array<ParamData> copies;
    for (const auto& record : records)
        copies.add (record);
    parameterManager.init (copies, *this, product::stateTag);

    presetManager =
        std::make_unique<PresetManager> (&parameterManager, getPresetFolder(), product::presetExtension);
    presetManager->addEmbeddedPreset (resources::defaultPreset, resources::defaultPresetSize);
    presetManager->setUserFolder (getUserPresetFolder());
    presetManager->loadPresetFromData (resources::defaultPreset, resources::defaultPresetSize);
    // Listening starts only after the default preset is loaded, so that first load does not reach
    // currentPresetChanged while the processor is still being built.
    presetListening = presetManager->addListener (this);

    // Keeps a pointer to each flavour parameter's current value, so getTailSettings can read it
    // without a lookup by ID. The lookup has to follow parameterManager.init, and the pointers
    // must be in place before the tail reporter below first calls getTailSettings.
    for (int i = 0; i < FlavourParamSet::numParameters; ++i)
        flavourValues[(size_t)i] =
            parameterManager
                .getParamData (flavourParams->getRecord ((FlavourParamSet::Parameter)i).parameterID)
                .hostValue;

    // Worked out now for the wrapper's first question, then on the message thread as the settings change.
    // Hosts are told through the latency notification: JUCE's VST 2.4 wrapper sends audioMasterIOChanged for
    // it, after which a host may ask effGetTailSize again. VST3 has no restart flag for the tail (hosts ask
    // getTailSamples when they need it), and JUCE's VST3 wrapper sends kLatencyChanged only when the latency
    // itself has changed, which it never does here; that flag would make a host deactivate and reactivate the
    // plug-in, and the prepare that follows clears what the reverb rings with.
    tailReporter =
        std::make_unique<TailReporter> ([this] { return EffectTail::seconds (getTailSettings()); }, [this]
                                        { updateHostDisplay (ChangeDetails().withLatencyChanged (true)); });
}

// The preset itself is not needed here: a host that reacts to the notification asks
// getProgramName, which reads the current preset from the manager.
void QuendrixAudioProcessor::currentPresetChanged (const std::optional<PresetManager::Preset>&)
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

// Only the plus sign is added by hand, since a negative number brings its own: 3 gives "+3.0dB", 0
// gives "0.0dB" and -6 gives "-6.0dB".
juce::String QuendrixAudioProcessor::gainText (float value)
{
    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + "dB";
}

// Fills the records for power, host bypass, the two gains and the mix. The list stores a copy of a
// record, so its callback must be set before it is added; one set afterwards would be absent from
// the list's copy.
void QuendrixAudioProcessor::initCoreParams (juce::Array<ParamData>& list)
{
    powerParam.parameterID = "power";
    powerParam.name = "Power";
    powerParam.kind = ParamData::choiceParam;
    powerParam.defaultValue = 1.0f;
    powerParam.choices = {"Off", "On"};
    // The plain value of a choice is its index, so the range ends at the last index: two choices
    // give 0 to 1.
    powerParam.range = {0.0f, (float)(powerParam.choices.size() - 1), 0.0f, 1.0f};
    powerParam.onChange = [this] (float v)
    {
        // Power and host bypass each keep their own flag and leave the decision to updateEnabled,
        // so a change of one does not override the other.
        powerOn = v > 0.5f;
        updateEnabled();
    };
    list.add (powerParam);

    hostBypassParam.parameterID = "host_bypass";
    hostBypassParam.name = "Host Bypass";
    hostBypassParam.kind = ParamData::boolParam;
    hostBypassParam.defaultValue = 0.0f;
    hostBypassParam.onChange = [this] (float v)
    {
        hostBypass = v > 0.5f;
        updateEnabled();
    };
    list.add (hostBypassParam);

    // Sets what the two gain records share: -24 to +24 in steps of 0.1, without skew, and 0 as the
    // default. The callback is left to the caller, which must set it before adding the record.
    auto gainRecord = [] (ParamData& record, const char* id, const char* name)
    {
        record.parameterID = id;
        record.name = name;
        record.kind = ParamData::floatParam;
        record.defaultValue = 0.0f;
        record.range = {-24.0f, 24.0f, 0.1f, 1.0f};
        record.label = "db";
        record.floatToText = [] (float value, int) { return gainText (value); };
    };

    gainRecord (inputGainParam, "input_gain", "Input Gain");
    inputGainParam.onChange = [this] (float v) { effect.setInputGain (v); };
    list.add (inputGainParam);

    gainRecord (outputGainParam, "output_gain", "Output Gain");
    outputGainParam.onChange = [this] (float v) { effect.setOutputGain (v); };
    list.add (outputGainParam);

    mixParam.parameterID = "mix";
    mixParam.name = "Mix";
    mixParam.kind = ParamData::floatParam;
    mixParam.defaultValue = 100.0f;
    mixParam.range = {0.0f, 100.0f, 1.0f, 1.0f};
    mixParam.label = "%";
    // The label is captured by value, so the text function does not depend on this record staying
    // alive. Halves round away from zero: 49.5 is shown as "50%".
    mixParam.floatToText = [label = mixParam.label] (float value, int)
    { return juce::String (juce::roundToInt (std::round (value))) + label; };
    mixParam.onChange = [this] (float v) { effect.setMix ((double)v); };
    list.add (mixParam);
}

// Fills the records for the safety limiter and the three parameter sets. It runs before
// parameterManager.init, so the link between the cuts names its parameters by ID rather than by
// pointer.
void QuendrixAudioProcessor::initPluginParams (juce::Array<ParamData>& list)
{
    safetyLimiterParam.parameterID = "safety_limiter";
    safetyLimiterParam.name = "Safety Limiter";
    safetyLimiterParam.kind = ParamData::boolParam;
    safetyLimiterParam.defaultValue = 1.0f;
    safetyLimiterParam.onChange = [this] (float v) { effect.setSafetyLimiterEnabled (v > 0.5f); };
    list.add (safetyLimiterParam);

    using namespace std::placeholders;

    controlParams = std::make_unique<ControlParamSet>();
    for (int i = 0; i < ControlParamSet::numParameters; ++i)
    {
        const auto parameter = (ControlParamSet::Parameter)i;
        // The bound callback holds this enum value and the processor's address, and the
        // placeholder takes the new plain value. One handler can so serve the whole set, but the
        // processor must outlive the callback.
        controlParams->setChangeCallback (
            parameter, std::bind (&QuendrixAudioProcessor::handleControlChange, this, parameter, _1));
        list.add (controlParams->getRecord (parameter));
    }

    // Lo cut and hi cut keep a gap of a tenth of their travel between them.
    ParameterManager::LinkedParameterGroup cuts;
    cuts.firstID = controlParams->getRecord (ControlParamSet::loCut).parameterID;
    cuts.secondID = controlParams->getRecord (ControlParamSet::hiCut).parameterID;
    cuts.mode = 3;
    cuts.domain = 1;
    cuts.amount = 0.0f;
    cuts.minimumGap = 0.1f;
    cuts.updating = false;
    parameterManager.registerLinkedGroup (cuts);

    thickenParams = std::make_unique<ThickenParamSet>();
    for (int i = 0; i < ThickenParamSet::numParameters; ++i)
    {
        const auto parameter = (ThickenParamSet::Parameter)i;
        thickenParams->setChangeCallback (
            parameter, std::bind (&QuendrixAudioProcessor::handleThickenChange, this, parameter, _1));
        list.add (thickenParams->getRecord (parameter));
    }

    flavourParams = std::make_unique<FlavourParamSet>();
    for (int i = 0; i < FlavourParamSet::numParameters; ++i)
    {
        const auto parameter = (FlavourParamSet::Parameter)i;
        flavourParams->setChangeCallback (
            parameter, std::bind (&QuendrixAudioProcessor::handleFlavourChange, this, parameter, _1));
        list.add (flavourParams->getRecord (parameter));
    }
}

namespace
{
/** A choice index from a plain value: truncated toward zero, with non-finite values and out-of-range values
    clamped in floating point first so the conversion is defined. */
int choiceIndex (float v)
{
    // NaN and both infinities give 0. Otherwise 2.9 gives 2, -0.5 gives 0, -7 gives -1 and 5000
    // gives 1024, so the result can still lie outside a list of choices and whoever receives it
    // has to allow for that.
    return std::isfinite (v) ? (int)juce::jlimit (-1.0f, 1024.0f, v) : 0;
}
} // namespace

// Passes one control parameter's plain value to its setter in the effect. A new enumerator needs a
// case here as well: without one its callback would still run but change nothing.
void QuendrixAudioProcessor::handleControlChange (ControlParamSet::Parameter parameter, float v)
{
    switch (parameter)
    {
    case ControlParamSet::power:
        // Section power counts any value other than 0 as on, unlike the main power, host bypass,
        // limiter and solo, which need more than 0.5.
        effect.setControlPower (v != 0.0f);
        break;
    case ControlParamSet::gain:
        effect.setControlGain (v);
        break;
    case ControlParamSet::loCut:
        effect.setControlLoCut (v);
        break;
    case ControlParamSet::hiCut:
        effect.setControlHiCut (v);
        break;
    case ControlParamSet::drive:
        effect.setControlDrive (v);
        break;
    case ControlParamSet::driveType:
        effect.setControlDriveType (choiceIndex (v));
        break;
    case ControlParamSet::mix:
        effect.setControlMix (v);
        break;
    case ControlParamSet::chop:
        effect.setControlChop (v);
        break;
    case ControlParamSet::release:
        effect.setControlRelease (v);
        break;
    }
}

void QuendrixAudioProcessor::handleThickenChange (ThickenParamSet::Parameter parameter, float v)
{
    switch (parameter)
    {
    case ThickenParamSet::power:
        effect.setThickenPower (v != 0.0f);
        break;
    case ThickenParamSet::gain:
        effect.setThickenGain (v);
        break;
    case ThickenParamSet::spread:
        effect.setThickenSpread (v);
        break;
    case ThickenParamSet::diffuse:
        effect.setThickenDiffuse (v);
        break;
    case ThickenParamSet::tone:
        effect.setThickenTone (v);
        break;
    case ThickenParamSet::width:
        effect.setThickenWidth (v);
        break;
    case ThickenParamSet::solo:
        effect.setThickenSolo (v > 0.5f);
        break;
    }
}

void QuendrixAudioProcessor::handleFlavourChange (FlavourParamSet::Parameter parameter, float v)
{
    switch (parameter)
    {
    case FlavourParamSet::power:
        effect.setFlavourPower (v != 0.0f);
        break;
    case FlavourParamSet::gain:
        effect.setFlavourGain (v);
        break;
    case FlavourParamSet::reverbTail:
        // The tail choice goes in together with the render mode at the moment of the change. A
        // later change of mode reaches the effect through setNonRealtime instead.
        effect.setFlavourReverbTail (choiceIndex (v), isNonRealtime());
        break;
    case FlavourParamSet::detune:
        effect.setFlavourDetune (v);
        break;
    case FlavourParamSet::delayRepeats:
        effect.setFlavourDelayRepeats (v);
        break;
    case FlavourParamSet::delayRepeatsType:
        effect.setFlavourDelayRepeatsType (choiceIndex (v));
        break;
    case FlavourParamSet::delayBlend:
        effect.setFlavourDelayBlend (v);
        break;
    case FlavourParamSet::tilt:
        effect.setFlavourTilt (v);
        break;
    case FlavourParamSet::duck:
        effect.setFlavourDuck (v);
        break;
    }
}

// Both flags must agree: the effect runs with power on and host bypass off, and any other
// combination disables it. The two callbacks call this after updating their flag.
void QuendrixAudioProcessor::updateEnabled()
{
    effect.setEnabled (powerOn && !hostBypass);
}

// Collects the inputs of the tail calculation. The values are read one by one, so a change made
// meanwhile can yield a mix of old and new settings; the calculation must accept any such mix.
EffectTail::Settings QuendrixAudioProcessor::getTailSettings() const noexcept
{
    EffectTail::Settings settings;
    auto value = [this] (FlavourParamSet::Parameter parameter, float otherwise)
    {
        // A parameter without a value pointer falls back to the default that Settings was
        // constructed with.
        const auto* source = flavourValues[(size_t)parameter];
        return source != nullptr ? source->load() : otherwise;
    };

    settings.reverbTail = choiceIndex (value (FlavourParamSet::reverbTail, (float)settings.reverbTail));
    settings.delayRepeats = value (FlavourParamSet::delayRepeats, settings.delayRepeats);
    settings.delayPattern =
        choiceIndex (value (FlavourParamSet::delayRepeatsType, (float)settings.delayPattern));
    settings.delayBlend = value (FlavourParamSet::delayBlend, settings.delayBlend);
    settings.tilt = value (FlavourParamSet::tilt, settings.tilt);
    // Relaxed order is enough because the tempo is a single number that announces no other data.
    settings.bpm = delayTempo.load (std::memory_order_relaxed);
    return settings;
}

// Host bypass is an ordinary parameter whose callback disables the effect through updateEnabled,
// so it takes effect within processBlock too.
juce::AudioProcessorParameter* QuendrixAudioProcessor::getBypassParameter() const
{
    return parameterManager.getParameter (hostBypassParam.parameterID);
}

QuendrixAudioProcessor::~QuendrixAudioProcessor() = default;

const juce::String QuendrixAudioProcessor::getName() const
{
    return product::productName;
}

void QuendrixAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Input and output share one buffer, so the effect is prepared for the larger count: mono in
    // and stereo out gives 2.
    const int numChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());
    effect.prepare (sampleRate, numChannels, samplesPerBlock);
    tailReporter->refresh(); // hosts ask for the tail after a prepare
}

// Does nothing, so the effect keeps its memory and state until the next prepareToPlay.
void QuendrixAudioProcessor::releaseResources() {}

// Works in place and touches only NaN and infinities: a finite sample passes however large it is,
// so this does not limit the level.
void QuendrixAudioProcessor::replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    // A single infinite or NaN sample would otherwise latch every recursive filter state downstream.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

// Gives every output channel defined content before processing. With mono in and stereo out,
// channel 1 is first cleared as a channel without input and then filled with a copy of channel 0.
// The checks against the buffer's own channel count keep a buffer with fewer channels from being
// overrun.
void QuendrixAudioProcessor::routeInputChannels (juce::AudioBuffer<float>& buffer) const
{
    const int numSamples = buffer.getNumSamples();

    // Output channels without an input carry whatever the host left there.
    for (int ch = getTotalNumInputChannels();
         ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 &&
        buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
}

void QuendrixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Comes before any audio work, so what it applies holds for the whole block.
    parameterManager.processPendingChanges();

    routeInputChannels (buffer);
    // Runs after the routing, so it covers the channels in the form the effect will read them.
    replaceNonFiniteSamples (buffer);

    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
        {
            // The effect must have the new position before its delay tempo is read back. Without a
            // play head or a position, the effect and the stored tempo keep their last values.
            effect.setPlayHeadPosition (position);
            delayTempo.store (effect.getDelayTempo(), std::memory_order_relaxed); // for the tail
        }

    effect.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void QuendrixAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The buffer passes unchanged, except that a mono input reaches both outputs as processBlock does.
    routeInputChannels (buffer);
}

// The argument hides the base class's isNonRealtime(). The base call stores the mode that
// handleFlavourChange later asks for, so both calls are needed to keep the processor and the
// effect in agreement.
void QuendrixAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Hosts call this on the audio thread too (a VST3 host with every block): it only sets flags.
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    effect.setRenderingOffline (isNonRealtime);
}

double QuendrixAudioProcessor::getTailLengthSeconds() const
{
    // The reporter is created last in the constructor; a question that comes before then gets the
    // cap.
    return tailReporter != nullptr ? tailReporter->getSeconds() : EffectTail::capSeconds;
}
bool QuendrixAudioProcessor::acceptsMidi() const
{
    return false;
}
bool QuendrixAudioProcessor::producesMidi() const
{
    return false;
}
bool QuendrixAudioProcessor::isMidiEffect() const
{
    return false;
}

// createEditor is defined with the editor window (editor/CreateEditor.cpp): the processor knows nothing of
// it.
bool QuendrixAudioProcessor::hasEditor() const
{
    return true;
}

int QuendrixAudioProcessor::getNumPrograms()
{
    // There is one program, whose name follows the current preset. Choosing or renaming a program
    // therefore does nothing.
    return 1;
}
int QuendrixAudioProcessor::getCurrentProgram()
{
    return 0;
}
void QuendrixAudioProcessor::setCurrentProgram (int) {}
const juce::String QuendrixAudioProcessor::getProgramName (int index)
{
    if (index != 0)
        return {};

    // Hosts and validators expect every program to have a name; without a current preset it is the default
    // preset's.
    const auto current = presetManager->getCurrentPreset();
    return current && current->name.isNotEmpty() ? current->name : juce::String (product::defaultPresetName);
}
void QuendrixAudioProcessor::changeProgramName (int, const juce::String&) {}

void QuendrixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    presetManager->appendHostState (destData);
}

void QuendrixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The restore has to come first, since the refresh works out the tail from the parameter
    // values it leaves.
    presetManager->restoreHostState (data, sizeInBytes);
    tailReporter->refresh(); // for a host that asks for the tail right after restoring
}

// Accepts mono to mono, stereo to stereo and mono to stereo. Stereo to mono fails the final
// comparison, as does a disabled input, and a disabled output is refused by the first test.
// routeInputChannels relies on this: mono to stereo is the one case where it has to fill a
// channel.
bool QuendrixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (out == juce::AudioChannelSet::stereo() && in == juce::AudioChannelSet::mono())
        return true;
    return in == out;
}

UserPresetSaveResult QuendrixAudioProcessor::saveUserPreset (juce::String name)
{
    return writeUserPreset (*presetManager, name);
}

float QuendrixAudioProcessor::getMeterLevel (int index)
{
    // 0 to 9: the four meter pairs, 8 and 9 reading the output once more; anything else reads nothing.
    if (index < 0 || index > 9)
        return 0.0f;

    // Even indices read the left channel of a pair and odd ones the right: 5 reads channel 1 of
    // level 3, and 9 reads channel 1 of level 4, just as 7 does.
    const int channel = index % 2;
    if (index < 2)
        return effect.getLevel (1, channel);
    if (index < 4)
        return effect.getLevel (2, channel);
    if (index < 6)
        return effect.getLevel (3, channel);
    return effect.getLevel (4, channel);
}

float QuendrixAudioProcessor::getGainReduction (int index)
{
    // Any index other than 0 or 1 reads as no reduction and does not reach the effect.
    return index == 0 || index == 1 ? effect.getGainReduction (index) : 0.0f;
}
} // namespace quendrix

// JUCE's wrappers call this for each new instance, and the caller owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quendrix::QuendrixAudioProcessor();
}
