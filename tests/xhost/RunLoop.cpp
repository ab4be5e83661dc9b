/*
 * Keeps one list of descriptors and one of timers, in which each entry holds a reference on its
 * handler from registration to removal. In a turn of the host's loop, addDescriptors and
 * timeUntilNextTimer supply the set and the timeout for poll, then dispatch and fireDueTimers make
 * the callbacks. Both of these walk a separate copy and look each entry up in the live list before
 * calling. Nothing here locks, so all calls belong on one thread.
 */
#include "xhost/RunLoop.h"

#include <algorithm>

namespace tarvolen::xhost
{
using namespace Steinberg;

RunLoop::~RunLoop()
{
    // What a plug-in left registered is released with the loop.
    for (auto& h : handlers)
        h.handler->release();
    for (auto& t : timers)
        t.handler->release();
}

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    // One reference per entry: a handler registered for two descriptors is held twice.
    handler->addRef();
    handlers.push_back ({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;

    std::vector<Handler> removed;
    // Takes out the handler's entries for all its descriptors. The predicate runs exactly once per
    // entry, so each reference taken at registration is given back once.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [&] (const Handler& h)
                                    {
                                        if (h.handler != handler)
                                            return false;
                                        removed.push_back (h);
                                        return true;
                                    }),
                    handlers.end());
    // Released after the list is consistent again: the last release may delete the handler.
    for (auto& h : removed)
        h.handler->release();
    return removed.empty() ? kResultFalse : kResultTrue;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    handler->addRef();
    const std::chrono::milliseconds interval ((long long)milliseconds);
    // The first call comes a full interval after registration, not at once.
    timers.push_back ({handler, interval, Clock::now() + interval});
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;

    std::vector<Timer> removed;
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [&] (const Timer& t)
                                  {
                                      if (t.handler != handler)
                                          return false;
                                      removed.push_back (t);
                                      return true;
                                  }),
                  timers.end());
    // Released after the erase, as for event handlers, since a release may run plug-in code.
    for (auto& t : removed)
        t.handler->release();
    return removed.empty() ? kResultFalse : kResultTrue;
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Linux::IRunLoop_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void RunLoop::addDescriptors (std::vector<pollfd>& fds) const
{
    // Handlers that share a descriptor share one poll entry; dispatch matches by descriptor, so
    // each is still called.
    for (const auto& h : handlers)
        if (std::none_of (fds.begin(), fds.end(), [&] (const pollfd& p) { return p.fd == h.fd; }))
            fds.push_back ({h.fd, POLLIN, 0});
}

std::chrono::milliseconds RunLoop::timeUntilNextTimer (std::chrono::milliseconds atMost) const
{
    const auto now = Clock::now();
    auto wait = atMost;
    // With timers due in 4 and 25 ms and atMost 10, the result is 4. An overdue timer gives 0,
    // since poll would take a negative timeout as "wait for ever".
    for (const auto& t : timers)
        wait =
            std::min (wait, std::max (std::chrono::milliseconds (0),
                                      std::chrono::duration_cast<std::chrono::milliseconds> (t.due - now)));
    return wait;
}

bool RunLoop::isRegistered (const Handler& handler) const
{
    return std::any_of (handlers.begin(), handlers.end(),
                        [&] (const Handler& h)
                        { return h.handler == handler.handler && h.fd == handler.fd; });
}

void RunLoop::dispatch (const std::vector<pollfd>& fds)
{
    // A callback may change the list (the plug-in re-registers all its descriptors when one of them comes
    // or goes): call from a copy, each only while it is still registered.
    const auto snapshot = handlers;
    for (const auto& h : snapshot)
    {
        // Errors and hang-ups count as ready too: poll reports them unasked, and would keep
        // returning at once if the handler never heard of them.
        const bool ready =
            std::any_of (fds.begin(), fds.end(),
                         [&] (const pollfd& p)
                         { return p.fd == h.fd && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0; });
        if (ready && isRegistered (h))
            h.handler->onFDIsSet (h.fd);
    }
}

void RunLoop::fireDueTimers()
{
    const auto now = Clock::now();
    // Collected and rescheduled before any callback, because onTimer may change the timer list and
    // invalidate the references of this loop.
    std::vector<Linux::ITimerHandler*> due;
    for (auto& t : timers)
        if (t.due <= now)
        {
            due.push_back (t.handler);
            // The next one an interval on from now: a busy host fires late, never in a burst.
            t.due = now + t.interval;
        }

    for (auto* handler : due)
        if (std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; }))
            handler->onTimer();
}
} // namespace tarvolen::xhost
