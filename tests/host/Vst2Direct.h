#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tarvolen::testing
{
namespace fst
{
#include <pluginterfaces/fst/aeffectx.h>
} // namespace fst

/** The built VST 2.4 module driven through its entry point, as a host that is not built on JUCE drives it:
    it sends the opcodes with the numbers of the VST 2.4 interface, and its callback answers the plug-in's
    questions about the host and counts what the plug-in sends it. For what JUCE's hosting classes do not
    show (they are built on the same interface headers as the plug-in, so they would agree with it on a wrong
    number). One at a time. */
class Vst2Direct
{
public:
    // The VST 2.4 numbers of two opcodes that the interface headers leave unnumbered.
    static constexpr int effGetTailSize = 52;
    static constexpr int audioMasterIOChanged = 13;

    Vst2Direct (const juce::File& module, float sampleRate, int blockSize)
    {
        current = this;
        handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        using Entry = fst::AEffect* (*)(fst::audioMasterCallback);
        if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain")))
            effect = entry (&hostCallback);

        if (effect == nullptr || effect->magic != fst::kEffectMagic)
        {
            effect = nullptr;
            return;
        }

        dispatch (fst::effOpen);
        dispatch (fst::effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (fst::effSetBlockSize, 0, blockSize);
    }

    ~Vst2Direct()
    {
        if (effect != nullptr)
            dispatch (fst::effClose);
        if (handle != nullptr)
            dlclose (handle);
        current = nullptr;
    }

    bool isLoaded() const { return effect != nullptr; }

    std::intptr_t dispatch (int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr,
                            float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void setParameter (int index, float normalised) { effect->setParameter (effect, index, normalised); }

    /** How many times the plug-in has called the host with an opcode (below 64) so far; from any thread. */
    int callsOf (int opcode) const { return calls[(size_t)opcode & 63].load(); }

    fst::AEffect* effect = nullptr;

private:
    static std::intptr_t hostCallback (fst::AEffect*, int opcode, int, std::intptr_t, void*, float)
    {
        auto* host = current.load();
        if (host != nullptr && opcode >= 0 && opcode < 64)
            host->calls[(size_t)opcode].fetch_add (1);

        return opcode == fst::audioMasterVersion ? 2400 : 0;
    }

    static inline std::atomic<Vst2Direct*> current{nullptr};
    void* handle = nullptr;
    std::array<std::atomic<int>, 64> calls{};
};
} // namespace tarvolen::testing
