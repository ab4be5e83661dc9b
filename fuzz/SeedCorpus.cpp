// Writes the fuzz targets' seed corpora and dictionaries from the plug-in itself:
//   tarvolen-fuzz-seeds <corpus folder> <dictionary folder>
// Each target's seeds go into <corpus folder>/<target>/, replacing the seeds written before (files that a
// fuzz run added there stay). States and presets are what the processor and the preset manager save;
// parameter texts are what the parameters show; automation programs are short host sessions.

#include "AutomationProgram.h"
#include "FuzzSupport.h"

#include "framework/presets/PresetManager.h"
#include "plugin/QuendrixAudioProcessor.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <vector>

namespace
{
using quendrix::PresetManager;
using Preset = PresetManager::Preset;

/** Replaces the seeds of one target: removes the files named "seed-*" and writes the new ones. */
class SeedFolder
{
public:
    // Construction clears the target's old seeds, so make one SeedFolder per target and keep it
    // for all its seeds; a second one for the same target would delete what the first has written.
    SeedFolder (const juce::File& corpus, const char* target) : folder (corpus.getChildFile (target))
    {
        folder.createDirectory();

        // The search does not go into subfolders and matches only the "seed-" prefix that add puts
        // before each name, which is why files with other names survive.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "seed-*", juce::File::findFiles))
            entry.getFile().deleteFile();
    }

    // The other overloads all end here. Names must differ within a target, because a repeated name
    // replaces the file written earlier under it.
    void add (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.getChildFile ("seed-" + name);
        // A failed write is only reported; the run goes on with the next seed.
        if (!file.replaceWithData (data, size))
            std::cerr << "could not write " << file.getFullPathName() << "\n";
        ++count;
    }

    void add (const juce::String& name, const juce::MemoryBlock& block)
    {
        add (name, block.getData(), block.getSize());
    }

    // The file holds the UTF-8 bytes alone, without a terminating zero, since getNumBytesAsUTF8
    // does not count it.
    void add (const juce::String& name, const juce::String& text)
    {
        add (name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void add (const juce::String& name, const std::vector<std::uint8_t>& bytes)
    {
        add (name, bytes.data(), bytes.size());
    }

    ~SeedFolder() { std::cout << folder.getFullPathName() << ": " << count << " seeds\n"; }

private:
    juce::File folder;
    int count = 0;
};

/** Writes a libFuzzer dictionary: one quoted token per line, non-printable bytes as \xNN. */
void writeDictionary (const juce::File& file, const std::set<std::string>& tokens)
{
    juce::String text;
    int n = 0;

    // The set hands out its tokens sorted and without duplicates, so equal tokens give an equal
    // dictionary whatever order they were collected in.
    for (const auto& token : tokens)
    {
        juce::String escaped;

        // The bytes must be unsigned: 0xc3 read as a signed char would be negative and come out as
        // ffffffc3 instead of c3.
        for (const unsigned char c : token)
        {
            // A quote would end the token and a backslash would begin an escape, so both are
            // written as hex although they are printable. The padding keeps two digits, as the
            // \xNN form needs: a tab becomes \x09, not \x9.
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
                escaped += (juce::juce_wchar)c;
            else
                escaped += "\\x" + juce::String::toHexString ((int)c).paddedLeft ('0', 2);
        }

        text << "t" << n++ << "=\"" << escaped << "\"\n";
    }

    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    std::cout << file.getFullPathName() << ": " << n << " tokens\n";
}

/** Small deterministic generator, so that the seeds are the same on every run. */
struct Random
{
    // Must not start at 0: shifts and exclusive ors of 0 give 0 again, and every later number
    // would be 0 too.
    std::uint32_t state;

    // A 32-bit xorshift step. From a state other than 0 it never reaches 0, so 0 is never returned
    // either.
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // The remainder runs from 0 to 1000000, so the result goes from 0 to 1 in steps of a millionth
    // and can be exactly 0 or exactly 1.
    float unit() { return (float)(next() % 1000001u) / 1000000.0f; }
};

// valueOf gets the parameter's index and returns its normalised value. It is called once per
// parameter in index order, so with a random source a parameter inserted in the middle shifts the
// values of all that follow it.
void setAll (juce::AudioProcessor& processor, const std::function<float (int)>& valueOf)
{
    const auto parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (valueOf (i));
}

// The result is a position in getParameters(), the numbering that ProgramWriter::change writes.
// Parameters without an ID are passed over, and an ID that no parameter has gives 0, the first
// parameter.
int indexOf (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
            if (withId->getParameterID() == id)
                return i;

    return 0;
}

// Only the parameter part, without preset metadata, as writePresetData expects it behind the
// record; saveState gives the whole host blob instead. The reference cast throws std::bad_cast for
// a processor of another class.
juce::MemoryBlock parameterState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    dynamic_cast<quendrix::QuendrixAudioProcessor&> (processor).getParameterManager()->getStateAsBinary (
        block);
    return block;
}

Preset record (const char* name, const char* category, juce::StringArray tags, const char* creator)
{
    Preset preset;
    preset.name = name;
    preset.category = category;
    preset.tags = std::move (tags);
    preset.creator = creator;
    // The ID is derived from the name, because a default Uuid is random and would change the seeds
    // on every run. The 64-bit hash gives at most 16 hex digits, padded on the left to the 32
    // digits of a UUID. Records with the same name share an ID, whatever their other fields.
    preset.id = juce::Uuid (
        juce::String (juce::String::toHexString (juce::String (name).hashCode64())).paddedLeft ('0', 32));
    return preset;
}

//==================================================================================================================
void writeStates (const juce::File& corpus)
{
    SeedFolder seeds (corpus, "state");
    auto processor = fuzzsupport::createProcessor();
    // Taken before any setAll, since all the states here come from this one processor and each
    // setAll overwrites every parameter.
    const auto initial = fuzzsupport::saveState (*processor);
    seeds.add ("default", initial);

    setAll (*processor, [] (int) { return 0.0f; });
    seeds.add ("all-lowest", fuzzsupport::saveState (*processor));
    setAll (*processor, [] (int) { return 1.0f; });
    seeds.add ("all-highest", fuzzsupport::saveState (*processor));

    Random random{0x5eed1234u};
    for (int i = 0; i < 3; ++i)
    {
        // The generator is captured by reference so that its sequence runs on from round to round;
        // a copy made for each round would start at the same state and give three equal seeds.
        setAll (*processor, [&random] (int) { return random.unit(); });
        seeds.add ("random-" + juce::String (i), fuzzsupport::saveState (*processor));
    }

    // The form a blob takes while a preset is current: its metadata tree, then the parameter state.
    seeds.add ("with-current-preset",
               PresetManager::writePresetData (record ("Seed Preset", "Factory", {"warm", "wide"}, "Vemblor"),
                                               parameterState (*processor)));
}

void writePresets (const juce::File& corpus)
{
    SeedFolder seeds (corpus, "preset");
    auto processor = fuzzsupport::createProcessor();
    // The pointer belongs to the processor, which therefore has to outlive the PresetManager made
    // from it below.
    auto* parameters = dynamic_cast<quendrix::QuendrixAudioProcessor&> (*processor).getParameterManager();

    // Has to come before setAll, while the new processor still has its default values. The empty
    // tag list and creator also make this the seed with the least metadata.
    seeds.add ("default-values", PresetManager::writePresetData (record ("Init", "Factory", {}, ""),
                                                                 parameterState (*processor)));

    setAll (*processor, [] (int) { return 1.0f; });
    seeds.add ("all-highest",
               PresetManager::writePresetData (record ("Loud", "Bass", {"drive", "heavy", "x"}, "Seeder"),
                                               parameterState (*processor)));

    Random random{0xfeed0001u};
    setAll (*processor, [&random] (int) { return random.unit(); });

    // What the preset manager itself writes when the user saves.
    const auto folder = fuzzsupport::dataFolder().getChildFile ("seed-presets");
    // Whatever an interrupted run left behind goes first, so the manager starts with an empty
    // folder.
    folder.deleteRecursively();
    folder.createDirectory();
    {
        // The inner scope ends the manager before its folder is deleted.
        PresetManager manager (parameters, folder, ".vmbl", 1 << 30);
        const auto file = folder.getChildFile ("User").getChildFile ("Saved By Manager.vmbl");

        if (manager.savePreset (record ("Saved By Manager", "User", {"tag one", "tag two"}, "Someone"), file))
        {
            // The bytes are read back from the saved file rather than built with writePresetData,
            // so this seed is exactly what savePreset put on disk.
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            seeds.add ("saved-by-manager", bytes);
        }
        else
        {
            std::cerr << "the preset manager could not save into " << file.getFullPathName() << "\n";
        }
    }
    folder.deleteRecursively();
}

void writeParameterTexts (const juce::File& corpus)
{
    SeedFolder seeds (corpus, "param_text");
    auto processor = fuzzsupport::createProcessor();
    // Many parameters show the same texts; the set keeps one of each, and its sorted order decides
    // the number each seed gets.
    std::set<juce::String> texts;

    for (auto* parameter : processor->getParameters())
    {
        // getText formats the value it is given, so the parameters themselves need not be moved.
        for (const float value : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            texts.insert (parameter->getText (value, 1024));

        // Choices that the five sampled values miss, as happens in a list of more than five, are
        // added by name.
        for (const auto& choice : parameter->getAllValueStrings())
            texts.insert (choice);

        // Adds a form with the unit typed after the number: a text of "-6.0" with the label "dB"
        // gives "-6.0 dB".
        if (parameter->getLabel().isNotEmpty())
            texts.insert (parameter->getText (0.5f, 1024) + " " + parameter->getLabel());
    }

    int n = 0;
    // Empty texts are skipped without using up a number, so the seed names stay consecutive.
    for (const auto& text : texts)
        if (text.isNotEmpty())
            seeds.add (juce::String (n++), text);
}

//==================================================================================================================
/** Writes the bytes that FuzzedDataProvider reads back as the given values: integral values are taken from
   the end of the data, most significant byte first, in as many bytes as the range needs. */
class ProgramWriter
{
public:
    // The value must lie within min to max, and both limits must equal those the reader asks for,
    // because the range alone decides the number of bytes. One wrong range shifts every value read
    // after it.
    void integral (std::uint64_t value, std::uint64_t min, std::uint64_t max, int typeBits)
    {
        const auto range = max - min;
        const auto offsetValue = value - min;
        std::vector<std::uint8_t> bytes;

        // One byte for each 8 bits the range needs: 0 to 441 takes two, and a range of 0 takes
        // none. The test on typeBits comes first, so a full 64-bit range stops at eight bytes and
        // is never shifted by 64, which C++ leaves undefined.
        for (int offset = 0; offset < typeBits && (range >> offset) > 0; offset += 8)
            bytes.push_back (0);

        // The distance from min is stored, not the value: a period of 100 in 2 to 48000 is 98,
        // written as 00 62.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (std::uint8_t) (offsetValue >> (8 * (bytes.size() - 1 - i)));

        consumed.insert (consumed.end(), bytes.begin(), bytes.end());
    }

    // Moving the range to start at 0 keeps negative limits out of the unsigned arithmetic; the
    // bytes depend only on the differences, so they stay the same.
    void integer (int value, int min, int max)
    {
        integral ((std::uint64_t) (value - min), 0, (std::uint64_t) (max - min), 32);
    }
    // count must be at least 1, as count - 1 would otherwise wrap round to the largest 64-bit
    // range.
    void index (std::size_t value, std::size_t count) { integral (value, 0, count - 1, 64); }
    // FuzzedDataProvider spends a whole byte on a bool and looks at its lowest bit, hence the
    // range 0 to 255.
    void boolean (bool value) { integral (value ? 1 : 0, 0, 255, 8); }
    void u32 (std::uint32_t value) { integral (value, 0, 0xffffffffu, 32); }
    void probability32 (float p)
    {
        // Worked out in double because a float cannot hold 4294967295 and would round it up to
        // 2^32, one too many for the cast when p is 1. For p = 0.5 the product 2147483647.5 is cut
        // to 0x7fffffff.
        u32 ((std::uint32_t)std::clamp ((double)p * 4294967295.0, 0.0, 4294967295.0));
    }

    void probability64 (double p)
    {
        // As a double the factor rounds to 2^64, which does not fit the integer, so the upper
        // limit is the largest double below that, 2^64 - 2048.
        integral ((std::uint64_t)std::clamp (p * 18446744073709551615.0, 0.0, 18446744073709549568.0), 0,
                  ~(std::uint64_t)0, 64);
    }

    //==============================================================================================================
    void prepare (int layout, double rate, int maxBlock)
    {
        // The order of these writes is the order of reading and must stay layout, rate, then block
        // size.
        integer (layout, 0, 2);

        const auto commonRate =
            std::find (std::begin (automation::commonRates), std::end (automation::commonRates), rate);
        if (commonRate != std::end (automation::commonRates))
        {
            // Choice 0 stands for a free rate, so the list starts at 1: 48000 at index 3 is
            // written as 4.
            integer (1 + (int)(commonRate - std::begin (automation::commonRates)), 0,
                     automation::rateChoices - 1);
        }
        else
        {
            integer (0, 0, automation::rateChoices - 1);
            // The rate is stored as its fraction of the way from lowestRate to highestRate: 30000
            // gives 7950 / 169950, about 0.047. A rate outside the limits is clamped to the nearer
            // one by probability64.
            probability64 ((rate - automation::lowestRate) /
                           (automation::highestRate - automation::lowestRate));
        }

        const auto commonBlock =
            std::find (std::begin (automation::commonBlocks), std::end (automation::commonBlocks), maxBlock);
        // The flag tells the reader which form follows: 512 is written as index 6 of the list,
        // while 300 is written as a number in 1 to largestBlock.
        boolean (commonBlock != std::end (automation::commonBlocks));
        if (commonBlock != std::end (automation::commonBlocks))
            index ((std::size_t) (commonBlock - std::begin (automation::commonBlocks)),
                   automation::numCommonBlocks);
        else
            integer (maxBlock, 1, automation::largestBlock);
    }

    // The two ends have choices of their own so that they arrive exactly and take no further
    // bytes; other values cost four more.
    void normalised (float value)
    {
        if (value == 0.0f)
            integer (automation::valueZero, 0, automation::lastValueChoice);
        else if (value == 1.0f)
            integer (automation::valueOne, 0, automation::lastValueChoice);
        else
        {
            integer (automation::valueAny, 0, automation::lastValueChoice);
            probability32 (value);
        }
    }

    void change (bool onAudioThread, int parameter, int numParameters, float value)
    {
        integer (onAudioThread ? automation::audioChange : automation::hostChange, 0,
                 automation::lastOperation);
        // numParameters must be the plug-in's real count. Up to 256 parameters the index takes one
        // byte and from 257 on two, so programs written for a count on the other side of that
        // limit are read differently.
        integer (parameter, 0, numParameters - 1);
        normalised (value);
    }

    void block (int length, int maxBlock, fuzzsupport::SignalKind kind, float amplitude, unsigned period,
                std::uint32_t seed, bool bypassed = false)
    {
        integer (bypassed ? automation::bypassedBlock : automation::block, 0, automation::lastOperation);
        // maxBlock must be the largest block of the latest preparation in the program, since it
        // sets how many bytes the length takes: one up to 255, two from 256 on.
        integer (length, 0, maxBlock);
        integer ((int)kind, 0, (int)fuzzsupport::SignalKind::numKinds - 1);
        // An amplitude of exactly 1 needs only the flag. Others follow as a fraction of
        // maxAmplitude: 4 is written as 0.25, and anything above 16 is clamped to 16.
        boolean (amplitude == 1.0f);
        if (amplitude != 1.0f)
            probability32 (amplitude / automation::maxAmplitude);
        integer ((int)period, (int)automation::minPeriod, (int)automation::maxPeriod);
        u32 (seed);
    }

    void prepareAgain (int layout, double rate, int maxBlock)
    {
        integer (automation::prepareAgain, 0, automation::lastOperation);
        prepare (layout, rate, maxBlock);
    }

    void stateRoundTrip() { integer (automation::stateRoundTrip, 0, automation::lastOperation); }

    // The provider takes integral values from the end of the data, so what is read first must
    // stand last. prepare (0, 48000, 512) collects 00 04 01 06 and is stored as 06 01 04 00.
    std::vector<std::uint8_t> bytes() const { return {consumed.rbegin(), consumed.rend()}; }

private:
    std::vector<std::uint8_t> consumed; // in the order of reading
};

void writeAutomation (const juce::File& corpus)
{
    using fuzzsupport::SignalKind;
    SeedFolder seeds (corpus, "automation");
    // The processor is made only to look up the parameter count and indexes; the sessions are
    // written here, not played.
    auto processor = fuzzsupport::createProcessor();
    const int numParameters = processor->getParameters().size();
    const int limiter = indexOf (*processor, "safety_limiter");
    const int inputGain = indexOf (*processor, "input_gain");
    const int outputGain = indexOf (*processor, "output_gain");
    const int power = indexOf (*processor, "power");
    const int mix = indexOf (*processor, "mix");

    {
        // Loud squares with both gains at their top, the limiter switched off and on again.
        ProgramWriter w;
        w.prepare (0, 48000.0, 512);
        w.change (false, inputGain, numParameters, 1.0f);
        w.change (false, outputGain, numParameters, 1.0f);
        for (int i = 0; i < 8; ++i)
            w.block (512, 512, SignalKind::fullScaleSquare, 1.0f, 100, 1);
        // An audio-thread change arrives with the next block, so the limiter is off for the single
        // block that follows and on again from the one after it.
        w.change (true, limiter, numParameters, 0.0f);
        w.block (512, 512, SignalKind::fullScaleSquare, 1.0f, 100, 1);
        w.change (true, limiter, numParameters, 1.0f);
        for (int i = 0; i < 8; ++i)
            w.block (512, 512, SignalKind::fullScaleSquare, 1.0f, 100, 1);
        seeds.add ("squares-limited", w.bytes());
    }
    {
        // Mono input with NaN bursts, infinities and denormals in odd block sizes.
        ProgramWriter w;
        w.prepare (1, 44100.0, 441);
        // The lengths include both ends of the allowed range, 0 and 441, and the length doubles as
        // the signal's seed.
        for (const int length : {441, 0, 1, 17, 440, 441})
            w.block (length, 441, SignalKind::nanBurst, 0.9f, 64, (std::uint32_t)length);
        for (const int length : {441, 3, 441})
            w.block (length, 441, SignalKind::infinities, 1.0f, 64, 99);
        for (const int length : {441, 441, 441, 2})
            w.block (length, 441, SignalKind::denormals, 1.0f, 2, 5);
        seeds.add ("mono-non-finite", w.bytes());
    }
    {
        // A change of sample rate and block size between blocks, with a state round trip.
        ProgramWriter w;
        w.prepare (0, 192000.0, 4096);
        w.block (4096, 4096, SignalKind::sine, 1.0f, 437, 0);
        // From here on the largest block is 1, so the blocks below must pass 1 as their maxBlock.
        w.prepareAgain (0, 22050.0, 1);
        for (int i = 0; i < 16; ++i)
            w.block (1, 1, SignalKind::fullScaleSquare, 1.0f, 2, 0);
        w.stateRoundTrip();
        w.block (1, 1, SignalKind::noise, 4.0f, 2, 77);
        seeds.add ("rate-changes", w.bytes());
    }
    {
        // A rate off the usual list, then the largest block with a mono input.
        ProgramWriter w;
        // Neither 30000 nor 300 is in the common lists, so this preparation takes the free form
        // for both; the next one finds both its values in the lists.
        w.prepare (2, 30000.0, 300);
        w.block (300, 300, SignalKind::noise, 4.0f, 2, 77);
        w.prepareAgain (1, 96000.0, 8192);
        w.block (8192, 8192, SignalKind::impulses, 1.0f, 4800, 0);
        seeds.add ("odd-rate-largest-block", w.bytes());
    }
    {
        // Automation of every parameter on the audio thread, block after block, power and mix moving too.
        ProgramWriter w;
        w.prepare (0, 48000.0, 256);
        Random random{0xa0707a7eu};
        for (int round = 0; round < 10; ++round)
        {
            // The four changes come before the block because it is the block that delivers them.
            for (int k = 0; k < 4; ++k)
                w.change (true, (int)(random.next() % (std::uint32_t)numParameters), numParameters,
                          random.unit());
            w.block (256, 256, SignalKind::noise, 1.0f, 2, random.next());
        }
        w.change (false, power, numParameters, 0.0f);
        w.change (false, mix, numParameters, 0.5f);
        w.block (256, 256, SignalKind::hugeValues, 1.0f, 2, 3);
        w.block (256, 256, SignalKind::rawBits, 1.0f, 2, 4, true);
        seeds.add ("audio-thread-automation", w.bytes());
    }
}

std::set<std::string> stateTokens (juce::AudioProcessor& processor)
{
    std::set<std::string> tokens;
    // JUCE ends the names in a binary tree with a zero byte, so the token includes it. It is added
    // by count, as a "\0" literal would be taken for an empty string.
    auto withZero = [&tokens] (const juce::String& text)
    { tokens.insert (text.toStdString() + std::string (1, '\0')); };

    for (const char* name : {"PARAM",
                             "id",
                             "value",
                             "lfo_data_tree",
                             "lfo_data_child",
                             "lfo_data_index",
                             "lfo_data_depth",
                             "lfo_data_param",
                             "hidden_param",
                             "param_name",
                             "param_val",
                             "scale_fac_id",
                             "Tarvolen_state",
                             "Tarvoln_state",
                             "preset_data_tree",
                             "preset_name",
                             "preset_cat",
                             "preset_tags",
                             "preset_creator",
                             "preset_id"})
        withZero (name);

    // The IDs come from the processor and follow the plug-in by themselves, while the names above
    // are fixed and have to be kept in step by hand.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            withZero (withId->getParameterID());

    // The three zero bytes of the empty tree, and the value markers of a number and a text.
    tokens.insert (std::string (3, '\0'));
    tokens.insert (std::string ("\x09\x04", 2));
    tokens.insert (std::string ("\x05\x01", 2));
    return tokens;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tarvolen-fuzz-seeds <corpus folder> <dictionary folder>\n";
        return 2;
    }

    // Has to precede the first createProcessor and dataFolder call, so that the plug-in works in
    // the private folder and JUCE is running.
    fuzzsupport::initialiseOnce();
    // getChildFile resolves a relative argument against the working directory and takes an
    // absolute one as it is.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File dictionaries (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    writeStates (corpus);
    writePresets (corpus);
    writeParameterTexts (corpus);
    writeAutomation (corpus);

    auto processor = fuzzsupport::createProcessor();
    const auto tokens = stateTokens (*processor);
    // Both dictionaries get the same tokens, since a preset and a host state are made of the same
    // trees.
    writeDictionary (dictionaries.getChildFile ("state.dict"), tokens);
    writeDictionary (dictionaries.getChildFile ("preset.dict"), tokens);

    std::set<std::string> texts{"On", "Off", "dB", "db", "%", "Hz",  "kHz", "k", "ms",
                                "s",  "+",   "-",  ".",  "e", "inf", "nan", " "};
    // The fixed units and number parts are joined by the plug-in's own choice names; any non-ASCII
    // characters in them are escaped byte by byte in writeDictionary.
    for (auto* parameter : processor->getParameters())
        for (const auto& choice : parameter->getAllValueStrings())
            texts.insert (choice.toStdString());
    writeDictionary (dictionaries.getChildFile ("param_text.dict"), texts);
    return 0;
}
