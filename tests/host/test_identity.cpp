#include "HostFixture.h"

using namespace tarvolen::testing;

TEST_P (HostTest, AnswersTheHostsQuestions)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto description = plugin->getPluginDescription();

    EXPECT_EQ (plugin->getName(), "Tarvolen");
    EXPECT_EQ (description.manufacturerName, "Vemblor");
    EXPECT_TRUE (description.version.startsWith ("1.0.0")) << description.version;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_GT (plugin->getTailLengthSeconds(), 0.0); // how long: test_tail.cpp
    // VST3 publishes no program list for a single program; VST 2.4 always counts one.
    EXPECT_EQ (plugin->getNumPrograms(), GetParam() == Format::vst3 ? 0 : 1);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    if (GetParam() == Format::vst3)
        EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
}

// VST 2.4 has no way for a host to ask about a layout, so this is a VST3 question.
TEST (HostVst3, AcceptsAndRefusesBusLayouts)
{
    auto plugin = loadPlugin (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},         {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},           {Set::stereo(), Set::mono(), false},
        {Set::stereo(), Set::create5point1(), false}, {Set::create5point1(), Set::create5point1(), false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST_P (HostTest, MonoInputReachesBothOutputs)
{
    // Mono in, stereo out must sound exactly like stereo in with the same signal on both channels.
    auto mono = loadPlugin (GetParam());
    auto stereo = loadPlugin (GetParam());
    ASSERT_NE (mono, nullptr);
    ASSERT_NE (stereo, nullptr);
    // The layout is changed before prepareToPlay, as JUCE wants buses set while the processor is
    // not playing.
    ASSERT_TRUE (
        mono->setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    // The reverb's response arrives from the message thread, at a moment that differs between instances.
    for (auto* plugin : {mono.get(), stereo.get()})
        if (auto* flavour = tarvolen::host::findParameter (*plugin, "flavour_power"))
            tarvolen::host::setParameterFromText (*flavour, "@0");
    mono->prepareToPlay (48000.0, 256);
    stereo->prepareToPlay (48000.0, 256);

    auto signal = tarvolen::host::makeSignal ("sine:440", 2, 48000.0, 0.5);
    ASSERT_TRUE (signal.has_value());
    auto monoRun = *signal;
    // Garbage where the host leaves the unused output channel: the plug-in must not pass it on.
    for (int i = 0; i < monoRun.getNumSamples(); ++i)
        monoRun.setSample (1, i, 0.9f);

    tarvolen::host::processInBlocks (*mono, monoRun, 256);
    tarvolen::host::processInBlocks (*stereo, *signal, 256);

    // Two silent runs would be equal too, so this makes sure that there is a signal to compare.
    EXPECT_GT (monoRun.getMagnitude (0, 0, monoRun.getNumSamples()), 0.1f);
    // The ASSERT stops at the first differing sample instead of reporting thousands of them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < monoRun.getNumSamples(); ++i)
            ASSERT_EQ (monoRun.getSample (ch, i), signal->getSample (ch, i))
                << "channel " << ch << " sample " << i;
    mono->releaseResources();
    stereo->releaseResources();
}

TEST_P (HostTest, RandomBlockSizesGiveFiniteOutput)
{
    auto plugin = loadPlugin (GetParam(), 44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    // The fixed seed gives the same sizes and samples in each run, so a failing block number can
    // be reproduced.
    juce::Random random (42);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 400; ++block)
    {
        // The upper bound of nextInt is exclusive: sizes run from 0 to 512, so empty blocks are
        // possible and no block exceeds the prepared 512.
        const int n = random.nextInt (513);
        // The last argument keeps the 512-sample allocation for smaller sizes; old contents need
        // not be kept, since the loop below fills each sample.
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block << " of " << n << " samples";
    }
    plugin->releaseResources();
}

// gtest accepts only letters, digits and underscores in these names; a test is then listed as, for
// example, Formats/HostTest.RandomBlockSizesGiveFiniteOutput/VST3.
INSTANTIATE_TEST_SUITE_P (Formats, HostTest, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
