#include "framework/params/ParameterAttachments.h"

#include <cmath>

namespace quendrix
{
bool textHoldsNonFiniteNumber (const juce::String& text)
{
    // Reading moves p past the number, so p == start means that no number was found. "-6 dB" reads
    // as -6 and gives false; "1e999" overflows to infinity and gives true.
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    const auto start = p;
    const auto value = juce::CharacterFunctions::readDoubleValue (p);
    return p != start && !std::isfinite (value);
}

//==================================================================================================================
/** The message thread's timer that delivers the values that other threads stored. One exists while any
    attachment does; it is made, used and destroyed on the message thread only, so its list needs no lock. */
class ParameterManagerAttachment::Delivery : public std::enable_shared_from_this<Delivery>,
                                             private juce::Timer
{
public:
    Delivery() { startTimer (deliveryIntervalMs); }
    ~Delivery() override { stopTimer(); }

    /** The timer of the attachments that exist, made for the first one. */
    static std::shared_ptr<Delivery> obtain()
    {
        // Only a weak pointer is kept here; the attachments own the timer through their shared
        // pointers. It stops with the last of them, and the next attachment finds the weak pointer
        // expired and makes a new one.
        auto& current = sharedIfAny();
        auto delivery = current.lock();

        if (delivery == nullptr)
        {
            delivery = std::make_shared<Delivery>();
            current = delivery;
        }

        return delivery;
    }

    // Null when no attachment exists; unlike obtain, this never starts a timer.
    static std::shared_ptr<Delivery> existing() { return sharedIfAny().lock(); }

    void add (ParameterManagerAttachment* attachment) { attachments.addIfNotAlreadyThere (attachment); }
    void remove (ParameterManagerAttachment* attachment)
    {
        attachments.removeFirstMatchingValue (attachment);
    }

    void deliverAll()
    {
        // A callback may destroy attachments (even the last one, and with it this object); indexes are read
        // afresh on every step, so a removed attachment is never touched.
        const auto keepAlive = shared_from_this();

        for (int i = 0; i < attachments.size(); ++i)
            attachments.getUnchecked (i)->handlePendingUpdate();
    }

private:
    static std::weak_ptr<Delivery>& sharedIfAny();

    void timerCallback() override { deliverAll(); }

    // Plain pointers, not owners: each attachment owns a share of this object and takes itself off
    // the list in its destructor, so there is no ownership cycle.
    juce::Array<ParameterManagerAttachment*> attachments;
};

std::weak_ptr<ParameterManagerAttachment::Delivery>& ParameterManagerAttachment::Delivery::sharedIfAny()
{
    // A local static is made on first use, so attachments do not depend on the order in which
    // static objects are initialised.
    static std::weak_ptr<Delivery> current;
    return current;
}

//==================================================================================================================
ParameterManagerAttachment::ParameterManagerAttachment (ParameterManager& manager,
                                                        const juce::String& parameterID_,
                                                        std::function<void (float)> callback)
    : parameterManager (&manager), parameterID (parameterID_), onValueChanged (std::move (callback)),
      messageThread (juce::Thread::getCurrentThreadId())
{
    // Attachments belong to widgets: they are made on the message thread, which the listener calls recognise
    // by its ID without asking the message manager (that takes a lock).
    JUCE_ASSERT_MESSAGE_THREAD

    delivery = Delivery::obtain();
    manager.addListener (parameterID, this); // throws for an unknown ID, before anything is registered
    delivery->add (this);
    lastValue.store (manager.getParameterValue (parameterID));
}

ParameterManagerAttachment::~ParameterManagerAttachment()
{
    // This comes first because removeListener takes the lock under which listeners are called:
    // once it returns, no call from another thread is still running or can start, and the flag
    // cleared below stays clear.
    parameterManager->removeListener (parameterID, this);
    delivery->remove (this);
    updatePending.store (false);

    // A gesture left open (the widget went away during a drag) is closed, so the host does not keep it.
    if (gestureDepth > 0)
    {
        // Nested gestures collapse into one, so the single endGesture reaches zero: a depth of 3
        // becomes 1, then 0, and the host gets its one end.
        gestureDepth = 1;
        endGesture();
    }
}

void ParameterManagerAttachment::parameterValueChanged (const juce::String&, float newValue)
{
    // The value is stored before the flag. The release store of the flag pairs with the acquire in
    // handlePendingUpdate, so whoever sees the flag set also sees this value or a later one.
    lastValue.store (newValue, std::memory_order_relaxed);

    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        // The value delivered here replaces one that was waiting, so the timer does not call back
        // a second time for it.
        updatePending.store (false, std::memory_order_relaxed);
        deliver (newValue);
        return;
    }

    // Another thread (possibly the audio thread): two atomic stores, nothing else.
    updatePending.store (true, std::memory_order_release);
}

void ParameterManagerAttachment::handlePendingUpdate()
{
    // The flag is cleared before the value is read. A write that lands in between sets the flag
    // again and is delivered at the next tick; in the other order its mark could be wiped out with
    // its value unread.
    if (updatePending.exchange (false, std::memory_order_acquire))
        deliver (lastValue.load (std::memory_order_relaxed));
}

void ParameterManagerAttachment::deliverPendingUpdates()
{
    if (auto delivery = Delivery::existing())
        delivery->deliverAll();
}

void ParameterManagerAttachment::deliver (float value)
{
    // Calling an empty std::function throws, so an attachment made without a callback just stays
    // silent.
    if (onValueChanged)
        onValueChanged (value);
}

void ParameterManagerAttachment::sendInitialUpdate()
{
    // Takes the same path as a real change, so it also clears a waiting update, and on another
    // thread it would only store the value for the timer.
    parameterValueChanged (parameterID, parameterManager->getParameterValue (parameterID));
}

void ParameterManagerAttachment::setValueAsCompleteGesture (float plainValue)
{
    if (!lifetime.survives ([this] { beginGesture(); }))
        return;

    if (!lifetime.survives ([this, plainValue] { setValueAsPartOfGesture (plainValue); }))
        return;

    endGesture();
}

void ParameterManagerAttachment::beginGesture()
{
    // Only the step from 0 to 1 reaches the host. A complete gesture inside an open drag moves the
    // depth 1, 2, 1 and the host hears nothing of it.
    if (gestureDepth++ == 0)
        parameterManager->beginChangeGesture (parameterID);
}

void ParameterManagerAttachment::endGesture()
{
    // An end without a begin is ignored; the depth never falls below zero, which would make the
    // next begin go unreported.
    if (gestureDepth > 0 && --gestureDepth == 0)
        parameterManager->endChangeGesture (parameterID);
}

void ParameterManagerAttachment::setValueAsPartOfGesture (float plainValue)
{
    // The manager snaps the value to the parameter's range and replaces a non-finite one of a host
    // parameter by its default, so the value reported back may differ from the one passed in.
    parameterManager->setParameterValue (parameterID, plainValue);
}

//==================================================================================================================
namespace
{
/** Sets a flag for a scope and puts its previous value back, also when the scope is left by an exception. */
class ScopedFlag
{
public:
    // The old value is copied before the flag is raised. In nested scopes the inner one therefore
    // puts back true, and the flag falls only when the outermost scope ends.
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }

private:
    bool& flag;
    bool previous;
};

/** The slider's range made from a parameter's range: each function works on its own copy of the parameter's
    range in single precision, so the slider maps, snaps and steps exactly as the host parameter does. */
juce::NormalisableRange<double> sliderRangeOf (const juce::NormalisableRange<float>& range,
                                               std::function<float (float)> snap = {})
{
    // The range is taken by value, so the ends that JUCE passes in change only this copy and not
    // the one captured by the lambdas.
    auto withEnds = [] (juce::NormalisableRange<float> r, double start, double end)
    {
        r.start = (float)start;
        r.end = (float)end;
        return r;
    };

    juce::NormalisableRange<double> sliderRange (
        (double)range.start, (double)range.end,
        [range, withEnds] (double start, double end, double proportion)
        { return (double)withEnds (range, start, end).convertFrom0to1 ((float)proportion); },
        [range, withEnds] (double start, double end, double value)
        { return (double)withEnds (range, start, end).convertTo0to1 ((float)value); },
        [range, withEnds, snap] (double start, double end, double value)
        {
            // A given snap function replaces the range's own snapping entirely; the interval is
            // then not applied here.
            if (snap)
                return (double)snap ((float)value);

            return (double)withEnds (range, start, end).snapToLegalValue ((float)value);
        });

    // The constructor taking functions leaves the interval at 0 and the skew at 1, so they are
    // copied for code that reads these fields, such as the slider's choice of decimal places. The
    // skew does not act twice, because JUCE uses the functions instead of it when they are set.
    sliderRange.interval = (double)range.interval;
    sliderRange.skew = (double)range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}
} // namespace

//==================================================================================================================
SliderAttachment::SliderAttachment (ParameterManager& manager, const juce::String& parameterID,
                                    juce::Slider& s)
    : parameterManager (&manager), slider (s),
      attachment (manager, parameterID,
                  [this] (float value)
                  {
                      const ScopedFlag ignoring (ignoreCallbacks);
                      slider.setValue (value, juce::sendNotificationSync);
                  })
{
    const auto& record = manager.getParamData (parameterID);

    // A typed "nan", "inf" or "1e999" leaves the slider where it is. The functions belong to the slider,
    // which may outlive this attachment: they hold the slider and the record's conversions, nothing of this.
    auto unlessNonFinite = [target = &slider] (auto convert)
    {
        return [target, convert] (const juce::String& text)
        { return textHoldsNonFiniteNumber (text) ? target->getValue() : convert (text); };
    };

    switch (record.kind)
    {
    case ParameterManager::ParamData::floatParam:
        slider.textFromValueFunction = [fn = record.floatToText] (double v) { return fn ((float)v, 0); };
        slider.valueFromTextFunction =
            unlessNonFinite ([fn = record.textToFloat] (const juce::String& t) { return (double)fn (t); });
        break;

    case ParameterManager::ParamData::choiceParam:
        slider.textFromValueFunction = [fn = record.intToText] (double v) { return fn ((int)v, 0); };
        slider.valueFromTextFunction =
            unlessNonFinite ([fn = record.textToInt] (const juce::String& t) { return (double)fn (t); });
        break;

    case ParameterManager::ParamData::boolParam:
        slider.textFromValueFunction = [fn = record.boolToText] (double v)
        { return fn (v != 0.0 || std::isnan (v), 0); };
        slider.valueFromTextFunction =
            unlessNonFinite ([fn = record.textToBool] (const juce::String& t) { return fn (t) ? 1.0 : 0.0; });
        break;

    case ParameterManager::ParamData::intParam:
    default:
        break;
    }

    slider.setDoubleClickReturnValue (true, (double)record.defaultValue, juce::ModifierKeys::altModifier);
    slider.setNormalisableRange (sliderRangeOf (record.range));

    // The slider takes the current value at once; its valueChanged runs once either way, so that a subclass
    // shows the value text also when the value was already the slider's.
    const auto before = slider.getValue();
    attachment.sendInitialUpdate();

    if (slider.getValue() == before)
        slider.valueChanged();

    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    // The slider is held by reference and must still exist here, so it has to outlive its
    // attachment.
    slider.removeListener (this);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    // A move of a drag belongs to the drag's gesture; any other user change is one gesture of its own.
    if (attachment.isInGesture())
        attachment.setValueAsPartOfGesture ((float)slider.getValue());
    else
        attachment.setValueAsCompleteGesture ((float)slider.getValue());
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    // JUCE reports the start of a drag before its first value change, so sliderValueChanged
    // already finds the gesture open.
    attachment.beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    attachment.endGesture();
}

//==================================================================================================================
ButtonAttachment::ButtonAttachment (ParameterManager& manager, const juce::String& parameterID,
                                    juce::Button& b)
    : parameterManager (&manager), button (b),
      attachment (manager, parameterID,
                  [this] (float value)
                  {
                      const ScopedFlag ignoring (ignoreCallbacks);
                      // The synchronous notification comes back as buttonClicked, which the raised
                      // flag makes return without writing.
                      button.setToggleState (value > 0.5f, juce::sendNotificationSync);
                  })
{
    attachment.sendInitialUpdate();
    button.removeListener (this); // registered once
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    // For a button that toggles on click, JUCE has changed the state before this call, so the new
    // state is what gets written.
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==================================================================================================================
ComboBoxAttachment::ComboBoxAttachment (ParameterManager& manager, const juce::String& parameterID,
                                        juce::ComboBox& box)
    : record (&manager.getParamData (parameterID)), comboBox (box),
      attachment (manager, parameterID,
                  [this] (float value)
                  {
                      const auto proportion = record->range.convertTo0to1 (value);
                      // With five items and a range of 0 to 4, the value 3 gives the proportion
                      // 0.75, and 4 * 0.75 selects index 3. Rounding absorbs small float errors
                      // that truncation would turn into the item before.
                      const auto index = juce::roundToInt ((float)(comboBox.getNumItems() - 1) * proportion);

                      // A value that maps to the item already shown is dropped, so the box sends
                      // no change notification for it.
                      if (index != comboBox.getSelectedItemIndex())
                      {
                          const ScopedFlag ignoring (ignoreCallbacks);
                          // Item IDs are chosen by whoever fills the box and need not follow the
                          // index, so the index is translated first.
                          comboBox.setSelectedId (comboBox.getItemId (index), juce::sendNotificationSync);
                      }
                  })
{
    // The index is worked out from the number of items, so the box must be filled before it is
    // attached.
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto n = comboBox.getNumItems();
    const auto i = comboBox.getSelectedItemIndex();
    // The inverse of the callback's mapping: index 3 of five gives 3 / 4 = 0.75, which a range of
    // 0 to 4 turns into 3. With fewer than two items the divisor would be 0 or less, so the start
    // of the range is used.
    const auto proportion = n < 2 ? 0.0f : (float)i / (float)(n - 1);
    attachment.setValueAsCompleteGesture (record->range.convertFrom0to1 (proportion));
}

//==================================================================================================================
LinkedSliderAttachment::LinkedSliderAttachment (ParameterManager& manager, const juce::String& parameterID,
                                                juce::Slider& s)
    : parameterManager (&manager), slider (s),
      attachment (manager, parameterID,
                  [this] (float value)
                  {
                      const ScopedFlag ignoring (ignoreCallbacks);
                      slider.setValue (value, juce::sendNotificationSync);
                  })
{
    const auto& record = manager.getParamData (parameterID);

    if (auto* parameter = manager.getParameter (parameterID))
    {
        slider.textFromValueFunction = [parameter] (double v)
        { return parameter->getText (parameter->convertTo0to1 ((float)v), 0); };

        // Held by the slider, which may outlive this attachment: nothing of this is captured.
        slider.valueFromTextFunction = [target = &slider, parameter] (const juce::String& text)
        {
            if (textHoldsNonFiniteNumber (text))
                return target->getValue();

            const auto& range = parameter->getNormalisableRange();
            const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (text));
            return (double)range.snapToLegalValue (range.convertFrom0to1 (normalised));
        };
    }

    slider.setNormalisableRange (sliderRangeOf (record.range, [&manager, id = record.parameterID] (float v)
                                                { return manager.constrainLinkedValue (id, v); }));
    attachment.sendInitialUpdate();
    slider.addListener (this);
}

LinkedSliderAttachment::~LinkedSliderAttachment()
{
    slider.removeListener (this);
}

void LinkedSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    // Moves during a drag set only the value, since the drag holds the gesture open; a typed value
    // gets its own begin and end.
    if (inGesture)
        attachment.setValueAsPartOfGesture ((float)slider.getValue());
    else
        attachment.setValueAsCompleteGesture ((float)slider.getValue());
}

// The flag is set before the host is told: a host that closes the editor then leaves nothing to touch.
void LinkedSliderAttachment::sliderDragStarted (juce::Slider*)
{
    inGesture = true;
    attachment.beginGesture();
}

void LinkedSliderAttachment::sliderDragEnded (juce::Slider*)
{
    inGesture = false;
    attachment.endGesture();
}
} // namespace quendrix
