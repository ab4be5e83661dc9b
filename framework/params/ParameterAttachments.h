#pragma once

#include "framework/params/Lifetime.h"
#include "framework/params/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quendrix
{
/** True when the text starts with a number that is not finite ("nan", "inf", "-inf", "1e999"): a typed value
    of that kind is ignored by the attached widgets, not turned into some fallback value. */
bool textHoldsNonFiniteNumber (const juce::String& text);

//==================================================================================================================
/** Listens to one parameter and hands each new plain value to a callback on the message thread.

    A change made on the message thread is delivered at once. A change made on any other thread (the host's
    automation inside the audio callback, a host thread, the linked cuts) only stores the value and marks the
    attachment as waiting, with two atomic stores: nothing is posted, locked or allocated there. A timer on
   the message thread, shared by every attachment, delivers the waiting values; several values that arrive
   between two ticks are delivered once, as the latest.

    Make, use and destroy attachments on the message thread; destroy them before the parameter manager. After
    the destructor no callback runs. */
class ParameterManagerAttachment : public ParameterManager::Listener
{
public:
    /** Registers with the manager; throws std::out_of_range for an ID that the manager does not know. The
        callback is not called here (see sendInitialUpdate). */
    ParameterManagerAttachment (ParameterManager& manager, const juce::String& parameterID,
                                std::function<void (float)> onValueChanged);
    ~ParameterManagerAttachment() override;

    void parameterValueChanged (const juce::String& parameterID, float newValue) override;

    /** Hands the parameter's current value to the callback (at once on the message thread). */
    void sendInitialUpdate();

    /** Sets the value inside a host gesture of its own, or inside the one already open. The host may destroy
        this attachment when it is told of the gesture's start or of the change (by closing the editor); the
        call then ends there, and the destructor has ended the gesture. */
    void setValueAsCompleteGesture (float plainValue);

    /** Host gestures. Nested calls are counted: the host sees one begin and one end around the outermost
        pair. */
    void beginGesture();
    void endGesture();
    bool isInGesture() const noexcept { return gestureDepth > 0; }

    /** Sets the value alone (inside a gesture opened with beginGesture). */
    void setValueAsPartOfGesture (float plainValue);

    /** Delivers the value stored by another thread, if one waits. Message thread. */
    void handlePendingUpdate();
    bool isUpdatePending() const noexcept { return updatePending.load (std::memory_order_acquire); }

    /** Delivers the waiting values of every attachment now, as the shared timer does at each tick. */
    static void deliverPendingUpdates();

    /** The period of the timer that delivers values changed on other threads. */
    static constexpr int deliveryIntervalMs = 15;

    ParameterManager& getParameterManager() const noexcept { return *parameterManager; }
    const juce::String& getParameterID() const noexcept { return parameterID; }

private:
    class Delivery;

    void deliver (float value);

    ParameterManager* parameterManager;
    juce::String parameterID;
    std::atomic<float> lastValue{0.0f};
    std::atomic<bool> updatePending{false};
    std::function<void (float)> onValueChanged;
    const juce::Thread::ThreadID messageThread;
    int gestureDepth = 0;
    std::shared_ptr<Delivery> delivery;
    Lifetime lifetime;

    JUCE_DECLARE_NON_COPYABLE (ParameterManagerAttachment)
};

//==================================================================================================================
/** Binds a slider to a parameter: the slider maps, snaps and prints values as the host parameter does,
   follows the parameter on the message thread, and writes the user's moves back inside host gestures. A
   change that arrives outside a drag (a typed value, say) becomes a gesture of its own. */
class SliderAttachment : public juce::Slider::Listener
{
public:
    SliderAttachment (ParameterManager& manager, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** Holds a gesture open across steps that JUCE reports as separate drags (the fine-drag switch). */
    void beginGesture() { attachment.beginGesture(); }
    void endGesture() { attachment.endGesture(); }

    ParameterManagerAttachment& getAttachment() noexcept { return attachment; }

private:
    ParameterManager* parameterManager;
    juce::Slider& slider;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};

//==================================================================================================================
/** Binds a toggle button to a parameter: on means a value above 0.5. Value changes reach the button as
    synchronous clicks on the message thread (its onClick runs); the user's clicks set 1 or 0, each in a
    gesture of its own. */
class ButtonAttachment : public juce::Button::Listener
{
public:
    ButtonAttachment (ParameterManager& manager, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    ParameterManager* parameterManager;
    juce::Button& button;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};

//==================================================================================================================
/** Binds a combo box to a parameter through the parameter's normalised range: item i of n stands for the
    proportion i / (n - 1). */
class ComboBoxAttachment : public juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (ParameterManager& manager, const juce::String& parameterID, juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

    void comboBoxChanged (juce::ComboBox*) override;

private:
    const ParameterManager::ParamData* record;
    juce::ComboBox& comboBox;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxAttachment)
};

//==================================================================================================================
/** Binds a slider to a parameter of a linked group: it prints and reads values through the host parameter and
    snaps every value with constrainLinkedValue, so the slider never offers a position that the link would
    take away (a low cut above 0.9 of its travel, say). */
class LinkedSliderAttachment : public juce::Slider::Listener
{
public:
    LinkedSliderAttachment (ParameterManager& manager, const juce::String& parameterID, juce::Slider& slider);
    ~LinkedSliderAttachment() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

private:
    bool inGesture = false;
    ParameterManager* parameterManager;
    juce::Slider& slider;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (LinkedSliderAttachment)
};
} // namespace quendrix
