/*
 * Brings a VST3 module up by hand and takes it down again. The constructor goes from dlopen and
 * the module entry to the factory, the first audio effect class, its controller, their mutual
 * connection and finally the unit interface; it returns at the first required step that fails.
 * Pointers not reached stay null, and the destructor skips them as it works back through the
 * steps. Callers check isLoaded() before they use the getters.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace tarvolen::testing
{
/** The built VST3 module driven through its own interfaces, as Steinberg's validator drives it: the factory,
    the component and the edit controller, connected to each other, with a minimal host context. For the
    questions that JUCE's hosting classes do not pass on (the program list of IUnitInfo). */
class Vst3Direct
{
public:
    explicit Vst3Direct (const juce::File& module)
    {
        // RTLD_NOW resolves the functions at once, so an unresolved one fails here and not in the
        // middle of a test; RTLD_LOCAL keeps the module's symbols out of later lookups by other
        // libraries.
        handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = Steinberg::IPluginFactory* (*)();

        if (auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);

        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));

        // A module without ModuleEntry, or one whose entry returns false, leaves entered false and
        // ends here, before the factory is asked for.
        if (!entered || getFactory == nullptr || (factory = getFactory()) == nullptr)
            return;

        Steinberg::TUID componentId{};
        bool found = false;

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;

            // info is uninitialised until getClassInfo succeeds, so the result is tested before
            // the category is read.
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentId, info.cid, sizeof (Steinberg::TUID));
                found = true;
                break;
            }
        }

        // The conditions run left to right, so initialize is reached only with a non-null
        // component. It is given the address of a member, which ties the plug-in to this very
        // object.
        if (!found ||
            factory->createInstance (componentId, Steinberg::Vst::IComponent::iid,
                                     reinterpret_cast<void**> (&component)) != Steinberg::kResultOk ||
            component == nullptr || component->initialize (&host) != Steinberg::kResultOk)
            return;

        Steinberg::TUID controllerId{};

        if (component->getControllerClassId (controllerId) != Steinberg::kResultOk ||
            factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid,
                                     reinterpret_cast<void**> (&controller)) != Steinberg::kResultOk ||
            controller == nullptr || controller->initialize (&host) != Steinberg::kResultOk)
            return;

        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid,
                                   reinterpret_cast<void**> (&componentConnection));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid,
                                    reinterpret_cast<void**> (&controllerConnection));

        // The connection is optional: if either side lacks the interface, the pair stays
        // unconnected and loading goes on.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        controller->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units));
    }

    ~Vst3Direct()
    {
        if (units != nullptr)
            units->release();

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        // A successful queryInterface added a reference even where only one side had the
        // interface, so these are released outside the condition above.
        for (auto* connection : {componentConnection, controllerConnection})
            if (connection != nullptr)
                connection->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        // ModuleExit pairs with a successful ModuleEntry and has to wait until the plug-in's
        // objects and the factory are released.
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        // Last, since dlclose may unmap the code that the calls above run in.
        if (handle != nullptr)
            dlclose (handle);
    }

    bool isLoaded() const { return units != nullptr; }

    // The getters lend their pointers without adding a reference: do not release them, nor use
    // them after this object is gone.
    Steinberg::Vst::IComponent* getComponent() const { return component; }
    Steinberg::Vst::IEditController* getController() const { return controller; }
    Steinberg::Vst::IUnitInfo* getUnits() const { return units; }

    static juce::String toString (const Steinberg::Vst::String128 text)
    {
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

private:
    /** A host that answers with its name and creates nothing. */
    struct Host : Steinberg::Vst::IHostApplication
    {
        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
        {
            // Fourteen characters and the terminating zero make 15 units, 30 bytes, within the 128
            // units of String128. A longer name must still fit, as the copy does not check.
            const char16_t text[] = u"Tarvolen tests";
            std::memcpy (name, text, sizeof (text));
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid) ||
                Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IHostApplication::iid))
            {
                *obj = this;
                return Steinberg::kResultOk;
            }

            *obj = nullptr;
            return Steinberg::kNoInterface;
        }

        // Fixed counts, because the host is a member and not a heap object: a plug-in's last
        // release must not delete it.
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // Members are destroyed after the destructor's body, so the host is still there while the
    // plug-in terminates.
    Host host;
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    Steinberg::Vst::IUnitInfo* units = nullptr;
};
} // namespace tarvolen::testing
