// The VST 2.4 side of the host, on the interface of Debian's fst-dev.

#include "xhost/Backend.h"

// Has to be defined before the include below, where the preprocessor meets the header that reads
// it.
#define FST_DONT_DEPRECATE_UNKNOWN 1
#include <pluginterfaces/fst/aeffectx.h>

#include <chrono>
#include <cstring>

#include <dlfcn.h>

namespace tarvolen::xhost
{
namespace
{
// Host opcodes whose numbers FST does not give (it numbers them 100000 and up, so a plug-in built on FST
// sends those): the numbers of the VST 2.4 interface, answered as well.
namespace opcode
{
constexpr int idle = 3;
constexpr int ioChanged = 13;
constexpr int getInputLatency = 18;
constexpr int getOutputLatency = 19;
constexpr int getAutomationState = 24;
constexpr int updateDisplay = 42;
} // namespace opcode

// The plug-in is told these two values in load and gets the same ones when it asks through the
// callback, so the two answers must agree.
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;

/** How often the editor gets effEditIdle while it is open: a host's GUI timer. */
constexpr Milliseconds idleInterval{10};

// Drives one effect through its dispatcher and takes its calls back through the static callback,
// which finds the right object and hands over to answer. Editor idling hangs on attached and
// nextIdle: timeUntilDue tells the loop how long it may sleep, and tick sends the idle call once
// that time has come. A loaded effect is needed for everything but load, detach, timing and
// destruction.
class Vst2Backend : public Backend
{
public:
    explicit Vst2Backend (Host& h) : host (h) {}

    ~Vst2Backend() override
    {
        if (effect != nullptr)
        {
            // The reverse of the set-up: editor closed, processing off, then effClose, after which
            // the effect must not be touched again.
            if (attached)
                detach();
            dispatch (effMainsChanged, 0, 0);
            dispatch (effClose, 0, 0);
            effect = nullptr;
        }
        // Only after effClose, since the dispatcher is code inside the module. A load that failed
        // halfway is unloaded here too.
        if (module != nullptr)
            dlclose (module);
    }

    bool load (const std::string& path, std::string& error)
    {
        module = openModule (path, error);
        if (module == nullptr)
            return false;

        using Entry = AEffect* (*)(audioMasterCallback);
        // The older entry name, main, is tried only when the module lacks the current one.
        auto entry = reinterpret_cast<Entry> (dlsym (module, "VSTPluginMain"));
        if (entry == nullptr)
            entry = reinterpret_cast<Entry> (dlsym (module, "main"));
        if (entry == nullptr)
        {
            error = "the module has no VSTPluginMain";
            return false;
        }

        // The plug-in calls back before it has returned its effect: those calls find the host here.
        opening = this;
        effect = entry (&Vst2Backend::callback);
        opening = nullptr;

        // Clearing the pointer keeps the destructor from dispatching to something that is not an
        // effect.
        if (effect == nullptr || effect->magic != kEffectMagic)
        {
            error = "VSTPluginMain gave no effect";
            effect = nullptr;
            return false;
        }
        // From here on the callback finds this backend through the effect itself, so several
        // loaded plug-ins are told apart. It has to be set before effOpen, during which the
        // plug-in may already call the host.
        effect->resvd1 = reinterpret_cast<t_fstPtrInt> (this);

        // Rate and block size are given while processing is still off; effMainsChanged with 1 then
        // switches it on.
        dispatch (effOpen, 0, 0);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
        dispatch (effMainsChanged, 0, 1);

        if ((effect->flags & effFlagsHasEditor) == 0)
        {
            error = "the plug-in has no editor";
            return false;
        }
        return true;
    }

    std::optional<Size> editorSize() override
    {
        ERect* rect = nullptr;
        // The plug-in fills in a pointer to a rectangle of its own, which is only read here. The
        // null start value tells when it gave none.
        dispatch (effEditGetRect, 0, 0, &rect);
        if (rect == nullptr)
            return std::nullopt;
        return Size{rect->right - rect->left, rect->bottom - rect->top};
    }

    bool attach (WindowId window, void* display, std::string& error) override
    {
        // As Linux hosts do: the window's id as the pointer, the host's display connection as the value.
        dispatch (effEditOpen, 0, reinterpret_cast<t_fstPtrInt> (display),
                  reinterpret_cast<void*> ((uintptr_t)window));
        attached = true;
        // Due at once, so the first tick after opening already idles the editor.
        nextIdle = std::chrono::steady_clock::now();
        (void)error;
        return true;
    }

    void detach() override
    {
        if (!attached)
            return;
        dispatch (effEditClose, 0, 0);
        attached = false;
    }

    bool isAttached() const override { return attached; }

    void hostResized (Size) override {}

    Milliseconds timeUntilDue (Milliseconds atMost) override
    {
        if (!attached)
            return atMost;
        // Negative once the time has passed; the clamp below turns that into 0. With 7 ms to go
        // and atMost 5, the answer is 5.
        const auto wait =
            std::chrono::duration_cast<Milliseconds> (nextIdle - std::chrono::steady_clock::now());
        return std::max (Milliseconds (0), std::min (atMost, wait));
    }

    void tick() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!attached || now < nextIdle)
            return;
        // Counted from now and not from the missed time: a tick that comes 37 ms after opening
        // sets the next for 47 ms, with no catching up. It is set before the call, so a nested
        // tick finds nothing due.
        nextIdle = now + idleInterval;
        dispatch (effEditIdle, 0, 0);
    }

    int parameterCount() const override { return effect->numParams; }

    double parameter (int index) const override { return effect->getParameter (effect, index); }

    std::string parameterName (int index) const override
    {
        // Hosts give more than the interface's 8 characters; JUCE writes up to 32 and the end.
        char name[128] = {};
        // Called directly because dispatch() is not const. A plug-in that writes nothing leaves
        // the zeroed buffer, which gives an empty name.
        effect->dispatcher (effect, effGetParamName, index, 0, name, 0.0f);
        return name;
    }

    bool setParameter (int index, double normalised) override
    {
        if (index < 0 || index >= effect->numParams)
            return false;
        effect->setParameter (effect, index, (float)normalised);
        return true;
    }

    std::vector<std::uint8_t> state() override
    {
        void* data = nullptr;
        // Index 0 asks for the whole bank, not the current program alone. The memory stays the
        // plug-in's, so the bytes are copied before another call can change them.
        const auto size = dispatch (effGetChunk, 0, 0, &data);
        if (data == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        return std::vector<std::uint8_t> (bytes, bytes + size);
    }

    bool setState (const std::vector<std::uint8_t>& state) override
    {
        // The dispatcher takes a pointer to non-const data, so the plug-in gets a copy and the
        // caller's state cannot be altered.
        auto copy = state;
        dispatch (effSetChunk, 0, (t_fstPtrInt)copy.size(), copy.data());
        return true;
    }

private:
    // Hides the base's dispatch of poll results by name inside this class; callers holding a
    // Backend still reach that one.
    t_fstPtrInt dispatch (int op, int index, t_fstPtrInt value, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, op, index, value, ptr, opt);
    }

    static t_fstPtrInt callback (AEffect* effect, int op, int index, t_fstPtrInt value, void* ptr, float opt)
    {
        // A call made before resvd1 is set, with or without an effect, goes to the backend that is
        // loading.
        auto* self = effect != nullptr && effect->resvd1 != 0
                         ? reinterpret_cast<Vst2Backend*> (effect->resvd1)
                         : opening;
        // With no backend to ask, only the version is answered: a plug-in may check it first and
        // give up on 0.
        if (self == nullptr)
            return op == audioMasterVersion ? kVstVersion : 0;
        return self->answer (op, index, value, ptr, opt);
    }

    t_fstPtrInt answer (int op, int index, t_fstPtrInt value, void* ptr, float opt)
    {
        // Told ahead of the switch, so the host also hears of opcodes that get no real answer.
        host.pluginCalled (op);

        switch (op)
        {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
            // For an automate call the new value travels in opt; the begin and end calls carry
            // none, hence their 0.0.
            host.pluginEdited ({Edit::perform, index, (double)opt});
            return 0;
        case audioMasterBeginEdit:
            host.pluginEdited ({Edit::begin, index, 0.0});
            return 0;
        case audioMasterEndEdit:
            host.pluginEdited ({Edit::end, index, 0.0});
            return 0;
        case audioMasterSizeWindow:
            // index: the width, value: the height
            host.pluginRequestedSize ({index, (int)value});
            return 1;
        case audioMasterGetSampleRate:
            return (t_fstPtrInt)sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetTime:
            return 0; // no transport
        case audioMasterGetCurrentProcessLevel:
            return 0; // not known
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            if (ptr == nullptr)
                return 0;
            // Pads with zeros up to 63 bytes, so the plug-in's buffer must hold that many. Both
            // names are shorter, which leaves them terminated.
            std::strncpy (static_cast<char*> (ptr),
                          op == audioMasterGetVendorString ? "Tarvolen tests" : "Tarvolen xhost", 63);
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        case audioMasterCanDo:
        {
            const char* what = static_cast<const char*> (ptr);
            return what != nullptr &&
                           (std::strcmp (what, "sizeWindow") == 0 || std::strcmp (what, "supplyIdle") == 0)
                       ? 1
                       : 0;
        }
        // Known, with nothing to do or to tell: the idle call, display and I/O changes, latencies,
        // automation.
        case audioMasterIdle:
        case opcode::idle:
        case audioMasterUpdateDisplay:
        case opcode::updateDisplay:
        case audioMasterIOChanged:
        case opcode::ioChanged:
        case audioMasterGetInputLatency:
        case opcode::getInputLatency:
        case audioMasterGetOutputLatency:
        case opcode::getOutputLatency:
        case audioMasterGetAutomationState:
        case opcode::getAutomationState:
        default:
            return 0;
        }
    }

    // Set only while an entry function runs. It is shared by all backends of this type, so two
    // plug-ins must not be loaded at the same time on different threads.
    static inline Vst2Backend* opening = nullptr;

    Host& host;
    void* module = nullptr;
    AEffect* effect = nullptr;
    bool attached = false;
    // Meaningful only while attached; attach gives it its first value.
    std::chrono::steady_clock::time_point nextIdle;
};
} // namespace

std::unique_ptr<Backend> loadVst2 (Host& host, const std::string& modulePath, std::string& error)
{
    // Made on the heap before loading, because load stores the object's address in the effect.
    // When load fails, the destructor shuts down what was opened.
    auto backend = std::make_unique<Vst2Backend> (host);
    if (!backend->load (modulePath, error))
        return nullptr;
    return backend;
}
} // namespace tarvolen::xhost
