// The VST3 side of the host: the plug-in's interfaces from the SDK's pluginterfaces/ headers, the host's own
// small implementations of what the plug-in calls (application, component handler, frame, run loop, stream).

#include "xhost/Backend.h"
#include "xhost/RunLoop.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace tarvolen::xhost
{
namespace
{
using namespace Steinberg;

bool same (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

/** The interface a plug-in object offers under the id; nothing when it offers none. */
template <typename Interface> Interface* ask (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // A successful query comes with a reference, which the caller must release.
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Accepts null. The pointer comes by value, so the caller's own variable keeps its old value and
// must not be used afterwards.
void releaseAndClear (FUnknown* object)
{
    if (object != nullptr)
        object->release();
}

std::string toUtf8 (const Vst::String128 text)
{
    std::string out;
    // Stops at the terminating zero, or after 128 units when the text fills the whole array.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
    {
        // Through char16_t first, so that the value is never negative. U+00E9 takes two bytes:
        // 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. U+20AC takes three: E2 82 AC.
        const auto c = (unsigned int)(char16_t)text[i];
        if (c < 0x80)
            out += (char)c;
        else if (c < 0x800)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/** A stream in memory, for the component's and the controller's states. */
class MemoryStream : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initial) : bytes (std::move (initial)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Cut to what is left: with 10 bytes, position 8 and a request for 4, the count is 2. A
        // position past the end or a negative request gives 0. A short read still returns
        // kResultOk, so the reader has to look at the count.
        const auto count = std::max<int64> (0, std::min<int64> (numBytes, (int64)bytes.size() - position));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t)count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32)count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
            return kInvalidArgument;
        // Writing overwrites from the position and grows the stream only when needed: 4 bytes at
        // position 8 of 10 make it 12 long. After a seek past the end, the gap is filled with
        // zeros.
        if ((size_t)(position + numBytes) > bytes.size())
            bytes.resize ((size_t)(position + numBytes));
        if (numBytes > 0)
            std::memcpy (bytes.data() + position, buffer, (size_t)numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // An unknown mode also lands on the end as its base, but the next test refuses it before
        // the position changes. Seeking past the end is allowed; only a position below 0 is
        // refused.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64)bytes.size();
        if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64)bytes.size();
        return kResultTrue;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        if (size < 0)
            return kInvalidArgument;
        // The position stays where it is, even when the stream becomes shorter than that; a read
        // from there then gives 0 bytes.
        bytes.resize ((size_t)size);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // FUnknown is inherited twice, once through each interface, so the cast must name one
        // path. Choosing IBStream here gives the same FUnknown pointer every time.
        if (same (iid, FUnknown_iid) || same (iid, IBStream_iid))
            *obj = static_cast<IBStream*> (this);
        else if (same (iid, ISizeableStream_iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    // On the host's stack: a plug-in that keeps a reference beyond the call is not expected.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    const std::vector<std::uint8_t>& data() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
    int64 position = 0;
};

/** The host's name for the plug-in; it makes nothing for it. */
class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Tarvolen xhost";
        // The size includes the terminating zero: 15 units of 2 bytes, 30 bytes of the 256 in the
        // array.
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    // Always refuses, with a null result, so a plug-in that asks the host for message objects gets
    // none.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (same (iid, FUnknown_iid) || same (iid, Vst::IHostApplication_iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class Vst3Backend;

/** What the controller tells the host of its parameters. */
class ComponentHandler : public Vst::IComponentHandler
{
public:
    // Only stores the reference. The backend is still being constructed when this runs, so nothing
    // may be called on it yet.
    explicit ComponentHandler (Vst3Backend& b) : backend (b) {}

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (same (iid, FUnknown_iid) || same (iid, Vst::IComponentHandler_iid))
        {
            *obj = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst3Backend& backend;
};

/** The view's frame: it answers the view's resize requests and offers the host's run loop. */
class PlugFrame : public IPlugFrame
{
public:
    PlugFrame (Vst3Backend& b, RunLoop& loop) : backend (b), runLoop (loop) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (same (iid, FUnknown_iid) || same (iid, IPlugFrame_iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        // The plug-in finds the run loop by querying its frame. What it gets is a separate object,
        // so the frame cannot be queried back from it.
        if (same (iid, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (&runLoop);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst3Backend& backend;
    RunLoop& runLoop;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Holds the plug-in's component, its controller and, while an editor is wanted, one view. load
// builds them in the order the interfaces ask for and the destructor takes them down in reverse.
// Calls from the plug-in arrive at handler and frame, which lead back here and on to the host;
// descriptors and timers go to runLoop, which the host's loop drives through the four forwarding
// methods. Parameters are addressed by their place in the parameters list, not by their VST3 ids.
class Vst3Backend : public Backend
{
public:
    explicit Vst3Backend (Host& h) : host (h), handler (*this), frame (*this, runLoop) {}

    ~Vst3Backend() override
    {
        // The view goes first, as it belongs to the controller released further down.
        detach();

        if (processor != nullptr)
        {
            // active is set by the last step of load, so a load that failed earlier does not
            // deactivate anything.
            if (active)
                component->setActive (false);
            processor->release();
        }

        // The two were connected only when both offered the interface, so only then is there
        // something to disconnect. It must happen before either side is terminated.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        releaseAndClear (componentConnection);
        releaseAndClear (controllerConnection);

        if (controller != nullptr)
        {
            // Takes the handler back, so the controller no longer holds a pointer into this
            // backend while it is shut down.
            controller->setComponentHandler (nullptr);
            // When the component is its own controller, component->terminate() below ends that one
            // object; a call here would end it twice. The release is still due, because the query
            // for the controller took a reference.
            if (separateController)
                controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        releaseAndClear (factory);

        // ModuleExit pairs with a ModuleEntry that succeeded, so it is not called when the entry
        // was absent or failed.
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();
        // Unloading comes after the calls above, which all run code inside the module.
        if (module != nullptr)
            dlclose (module);
    }

    bool load (const std::string& path, std::string& error)
    {
        module = openModule (path, error);
        if (module == nullptr)
            return false;

        // A module without ModuleEntry is accepted; one whose entry returns false is not.
        if (auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry")))
        {
            if (!entry (module))
            {
                error = "ModuleEntry failed";
                return false;
            }
            entered = true;
        }

        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
        if (getFactory == nullptr || (factory = getFactory()) == nullptr)
        {
            error = "no GetPluginFactory, or no factory";
            return false;
        }

        TUID componentId{};
        bool found = false;
        // Takes the first class of the audio effect category. A module may list others as well,
        // such as a separate controller, and these are passed over.
        for (int32 i = 0; i < factory->countClasses() && !found; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentId, info.cid, sizeof (TUID));
                found = true;
            }
        }
        if (!found)
        {
            error = "the factory has no audio effect class";
            return false;
        }

        // The result and the pointer are both checked, so a factory that reports success without
        // an object is caught as well.
        if (factory->createInstance (componentId, Vst::IComponent_iid,
                                     reinterpret_cast<void**> (&component)) != kResultOk ||
            component == nullptr)
        {
            error = "the factory made no component";
            return false;
        }
        // Must come before any other use of the component. The component may keep the pointer to
        // application, which therefore is a member and not a local.
        if (component->initialize (&application) != kResultOk)
        {
            error = "the component did not initialise";
            return false;
        }

        // A single component is its own controller; otherwise the controller is a class of its own.
        controller = ask<Vst::IEditController> (component, Vst::IEditController_iid);
        if (controller == nullptr)
        {
            TUID controllerId{};
            if (component->getControllerClassId (controllerId) != kResultOk ||
                factory->createInstance (controllerId, Vst::IEditController_iid,
                                         reinterpret_cast<void**> (&controller)) != kResultOk ||
                controller == nullptr)
            {
                error = "no edit controller";
                return false;
            }
            // Tells the destructor that this controller needs a terminate of its own.
            separateController = true;
            if (controller->initialize (&application) != kResultOk)
            {
                error = "the controller did not initialise";
                return false;
            }

            componentConnection = ask<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerConnection = ask<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
            // Linked in both directions, so each half can send messages to the other without the
            // host in between. If either lacks the interface, the two stay unconnected and loading
            // goes on.
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->connect (controllerConnection);
                controllerConnection->connect (componentConnection);
            }
        }

        // Set before the state is handed over, so that calls the controller makes from then on
        // reach the host.
        controller->setComponentHandler (&handler);

        // The controller learns the component's state, as hosts tell it after loading.
        MemoryStream componentState;
        if (component->getState (&componentState) == kResultOk)
        {
            // Writing left the position at the end, where a read gives 0 bytes; without the rewind
            // the controller would see an empty state.
            componentState.seek (0, IBStream::kIBSeekSet, nullptr);
            // The result is not looked at: a controller that does not take the state does not stop
            // the loading.
            controller->setComponentState (&componentState);
        }

        // A parameter whose info cannot be read is left out, so places can differ from the
        // controller's own numbering: if number 2 of 0 to 3 fails, place 2 here is the
        // controller's number 3. That is why ids are stored and used for every later call.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) == kResultOk)
                parameters.push_back ({info.id, toUtf8 (info.title)});
        }

        processor = ask<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (processor == nullptr)
        {
            error = "the component has no audio processor";
            return false;
        }
        // Has to be given while the component is inactive, hence before setActive below. blockSize
        // is the largest block, not a fixed one.
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
        if (processor->setupProcessing (setup) != kResultOk)
        {
            error = "setupProcessing failed";
            return false;
        }
        if (component->setActive (true) != kResultOk)
        {
            error = "setActive failed";
            return false;
        }
        active = true;
        return true;
    }

    std::optional<Size> editorSize() override
    {
        // Asking for the size makes the view if there is none yet. It is kept, so a following
        // attach uses the same one.
        if (view == nullptr && !createView())
            return std::nullopt;
        ViewRect rect;
        if (view->getSize (&rect) != kResultTrue)
            return std::nullopt;
        return Size{rect.getWidth(), rect.getHeight()};
    }

    bool attach (WindowId window, void*, std::string& error) override
    {
        if (view == nullptr && !createView())
        {
            error = "the controller made no view";
            return false;
        }
        // Asked before attaching, since attached() takes an untyped pointer and only this type
        // string says that it is an X11 window id.
        if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        {
            error = "the view does not embed in an X11 window";
            return false;
        }
        // The plug-in gets no display connection here. It may look for the run loop during this
        // call, so the frame must already be set; createView sees to that.
        if (view->attached (reinterpret_cast<void*> ((uintptr_t)window), kPlatformTypeX11EmbedWindowID) !=
            kResultTrue)
        {
            error = "attached failed";
            return false;
        }
        // Set only on success, so detach does not call removed() on a view that was never
        // attached. A view that failed to attach is kept until detach.
        attachedView = true;
        return true;
    }

    void detach() override
    {
        if (view == nullptr)
            return;
        // The order matters: the view leaves the window first, then loses its frame, and is
        // released last. A view made only to ask for its size skips removed() but is released all
        // the same, and the next use makes a new one.
        if (attachedView)
            view->removed();
        attachedView = false;
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    bool isAttached() const override { return attachedView; }

    void hostResized (Size size) override
    {
        if (view == nullptr)
            return;
        ViewRect rect (0, 0, size.width, size.height);
        view->onSize (&rect);
    }

    void addDescriptors (std::vector<pollfd>& fds) override { runLoop.addDescriptors (fds); }

    Milliseconds timeUntilDue (Milliseconds atMost) override { return runLoop.timeUntilNextTimer (atMost); }

    void dispatch (const std::vector<pollfd>& fds) override { runLoop.dispatch (fds); }

    void tick() override { runLoop.fireDueTimers(); }

    int parameterCount() const override { return (int)parameters.size(); }

    double parameter (int index) const override
    {
        // Places outside the list give 0.0, which the caller cannot tell from a real value of 0.
        if (index < 0 || index >= (int)parameters.size())
            return 0.0;
        return controller->getParamNormalized (parameters[(size_t)index].id);
    }

    std::string parameterName (int index) const override
    {
        if (index < 0 || index >= (int)parameters.size())
            return {};
        return parameters[(size_t)index].title;
    }

    bool setParameter (int index, double normalised) override
    {
        if (index < 0 || index >= (int)parameters.size())
            return false;
        // False for a place outside the list as well as for a value the controller refuses.
        return controller->setParamNormalized (parameters[(size_t)index].id, normalised) == kResultOk;
    }

    std::vector<std::uint8_t> state() override
    {
        MemoryStream stream;
        // A failed call and an empty state look alike to the caller: both give an empty vector.
        if (component->getState (&stream) != kResultOk)
            return {};
        return stream.data();
    }

    bool setState (const std::vector<std::uint8_t>& state) override
    {
        MemoryStream forComponent (state);
        if (component->setState (&forComponent) != kResultOk)
            return false;
        // A fresh stream, because the component has moved the position of the first one. The
        // controller is told only after the component has accepted the state, which keeps the two
        // in step.
        MemoryStream forController (state);
        controller->setComponentState (&forController);
        return true;
    }

    // From the plug-in's side.
    int indexOf (Vst::ParamID id) const
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].id == id)
                return (int)i;
        // An id missing from the list becomes -1. The edit calls pass that on to the host, which
        // must expect it.
        return -1;
    }

    tresult resizeRequested (IPlugView* from, ViewRect* newSize)
    {
        // Only the current view may ask. A request from a view that was already let go, or one
        // without a size, is refused.
        if (from == nullptr || newSize == nullptr || from != view)
            return kInvalidArgument;
        // Taken before the host is called, so the rest does not depend on the plug-in's rectangle.
        // Only width and height count: left 10 and right 410 give a width of 400, and the view is
        // told 0 to 400.
        const Size size{newSize->getWidth(), newSize->getHeight()};
        // The host resizes its window, then tells the view its new size.
        host.pluginRequestedSize (size);
        ViewRect rect (0, 0, size.width, size.height);
        view->onSize (&rect);
        return kResultTrue;
    }

    // Public because ComponentHandler calls it directly through its reference to the backend.
    Host& host;

private:
    bool createView()
    {
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return false;
        // Given right after creation, so the view has it before attached() is called.
        view->setFrame (&frame);
        return true;
    }

    struct Parameter
    {
        Vst::ParamID id;
        std::string title;
    };

    HostApplication application;
    // These objects are handed to the plug-in as plain pointers and do not count references. As
    // members they stay at one address for as long as the backend lives.
    ComponentHandler handler;
    RunLoop runLoop;
    PlugFrame frame;

    void* module = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    bool separateController = false;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
    // Filled once, in load; a restart request from the plug-in does not refresh it.
    std::vector<Parameter> parameters;

    IPlugView* view = nullptr;
    bool attachedView = false;
};

// Defined down here because the body needs the complete Vst3Backend, which is only declared where
// the handler class stands.
tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    backend.host.pluginEdited ({Edit::begin, backend.indexOf (id), 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    backend.host.pluginEdited ({Edit::perform, backend.indexOf (id), value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    backend.host.pluginEdited ({Edit::end, backend.indexOf (id), 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    // The flags are only reported; nothing is read again or restarted on this side.
    backend.host.pluginRestarted ((int)flags);
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    return backend.resizeRequested (view, newSize);
}
} // namespace

std::unique_ptr<Backend> loadVst3 (Host& host, const std::string& modulePath, std::string& error)
{
    // Loaded on the heap, as the plug-in is given pointers to members that must not move. On
    // failure the caller gets null with the reason in error, and the destructor unloads the
    // module.
    auto backend = std::make_unique<Vst3Backend> (host);
    if (!backend->load (modulePath, error))
        return nullptr;
    return backend;
}
} // namespace tarvolen::xhost
