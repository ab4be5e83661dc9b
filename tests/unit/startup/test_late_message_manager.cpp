#include "support/Waiting.h"

#include "engine/sections/FlavourModule.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

// A module made while no message manager exists yet (a host that builds the plug-in before it starts its
// message loop) still delivers the tail changes that the audio thread makes once there is one: through the
// message thread, as it does when the message manager was there first.
TEST (LateMessageManager, TailChangesFromTheAudioThreadArriveThroughTheMessageThread)
{
    struct Case
    {
        const char* what;
        bool preparedBeforeTheMessageManager;
    };

    for (const auto& c : {Case{"prepared once the message manager exists", false},
                          Case{"prepared before it and again after", true}})
    {
        ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr) << c.what;

        auto m = std::make_unique<FlavourModule>();
        m->setPower (true);
        m->setReverbTail (4, true);
        if (c.preparedBeforeTheMessageManager)
            m->prepare (48000.0, 2, 512);

        std::optional<juce::ScopedJuceInitialiser_GUI> juce;
        juce.emplace(); // this thread becomes the message thread
        m->prepare (48000.0, 2, 512);
        ASSERT_EQ (m->getLoadedIr(), 4) << c.what;
        const int loads = m->getNumIrLoads();

        testwait::onOwnThread ([&] { m->setReverbTail (7, false); }, "the audio thread's work");
        EXPECT_EQ (m->getLoadedIr(), 4) << c.what << ": not loaded on the audio thread";

        EXPECT_TRUE (testwait::pumpUntil ([&] { return m->getLoadedIr() == 7; })) << c.what;
        EXPECT_EQ (m->getNumIrLoads(), loads + 1) << c.what;

        m.reset();
        juce.reset();
    }
}
