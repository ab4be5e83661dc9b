#pragma once

#include <memory>
#include <utility>

namespace quendrix
{
/** The lifetime of an object whose handlers change parameters, for those handlers to ask about.

    JUCE's plug-in wrappers tell the host of a parameter change, and of a gesture's start and end, inside the
    call that makes it, and a host may answer by closing the editor there and then: the widget whose handler
    made the change, and its attachment, are destroyed before the call returns. So every handler that changes
    a parameter makes that call through its object's Lifetime, and touches nothing of the object afterwards
    unless the object survived it:

        if (!lifetime.survives ([&] { attachment.setValueAsCompleteGesture (value); }))
            return; // the object is gone

    A member of the object it stands for; message thread only. */
class Lifetime
{
public:
    Lifetime() = default;
    Lifetime (const Lifetime&) = delete;
    Lifetime& operator= (const Lifetime&) = delete;

    /** Runs the call and tells whether the object that holds this lifetime still exists after it. Nothing of
        that object, this lifetime included, is read once the call has returned. */
    template <typename Call> [[nodiscard]] bool survives (Call&& call) const
    {
        const std::weak_ptr<const bool> watch = token;
        std::forward<Call> (call)();
        return !watch.expired();
    }

private:
    std::shared_ptr<const bool> token = std::make_shared<const bool> (true);
};
} // namespace quendrix
