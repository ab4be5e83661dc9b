#pragma once

#include "xhost/XHost.h"

#include <dlfcn.h>
#include <poll.h>

namespace tarvolen::xhost
{
/** One format's side of the host: the module, the plug-in's interfaces and the callbacks it calls, which it
    passes on to the host. */
class Backend
{
public:
    virtual ~Backend() = default;

    /** What the plug-in says of its editor's size now. */
    virtual std::optional<Size> editorSize() = 0;

    /** Embeds the editor in the host's window. */
    virtual bool attach (WindowId window, void* display, std::string& error) = 0;
    /** Takes the editor out again (and lets its window go). */
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;

    /** The host's window has the size now (the host's own resize). */
    virtual void hostResized (Size size) = 0;

    // The host's loop: what to wait on, how long at most, and what to run.
    virtual void addDescriptors (std::vector<pollfd>&) {}
    virtual Milliseconds timeUntilDue (Milliseconds atMost) { return atMost; }
    virtual void dispatch (const std::vector<pollfd>&) {}
    virtual void tick() = 0;

    virtual int parameterCount() const = 0;
    virtual double parameter (int index) const = 0;
    virtual std::string parameterName (int index) const = 0;
    virtual bool setParameter (int index, double normalised) = 0;

    virtual std::vector<std::uint8_t> state() = 0;
    virtual bool setState (const std::vector<std::uint8_t>& state) = 0;
};

/** Opens a plug-in module (dlopen, its symbols kept to itself); null, and why in error, when it cannot. */
inline void* openModule (const std::string& path, std::string& error)
{
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        const char* reason = dlerror();
        error = "dlopen: " + std::string (reason != nullptr ? reason : "?");
    }

    return module;
}

/** The backends, each loading its module for the host; nothing (and the reason) when that fails. */
std::unique_ptr<Backend> loadVst2 (Host& host, const std::string& modulePath, std::string& error);
std::unique_ptr<Backend> loadVst3 (Host& host, const std::string& modulePath, std::string& error);
} // namespace tarvolen::xhost
