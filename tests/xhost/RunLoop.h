#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <vector>

#include <poll.h>

namespace tarvolen::xhost
{
/** The host's run loop as a VST3 plug-in on Linux sees it: the plug-in registers file descriptors (its X
    connection, its message queue) and timers, and the host's own loop calls it back when a descriptor has
    something to read and when a timer is due, on the host's thread. Handlers may register and unregister
    (themselves and others) from inside their callbacks. */
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    RunLoop() = default;
    ~RunLoop();

    RunLoop (const RunLoop&) = delete;
    RunLoop& operator= (const RunLoop&) = delete;

    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // FUnknown: the run loop lives as long as the host; references are not counted.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // The host's side.
    /** Appends the registered descriptors (to read). */
    void addDescriptors (std::vector<pollfd>& fds) const;
    /** How long the host may wait before the next timer is due (at most the given time). */
    std::chrono::milliseconds timeUntilNextTimer (std::chrono::milliseconds atMost) const;
    /** Calls the handlers of the descriptors that poll marked ready. */
    void dispatch (const std::vector<pollfd>& fds);
    /** Calls the timers that are due. */
    void fireDueTimers();

    int handlerCount() const { return (int)handlers.size(); }
    int timerCount() const { return (int)timers.size(); }

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    bool isRegistered (const Handler&) const;

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};
} // namespace tarvolen::xhost
