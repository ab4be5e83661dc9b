// The editor of the built VST3 and VST 2.4 driven with real X input (the server's test extension): open the
// preset browser, choose a preset in it, step and reset, and save a user preset from the save panel, as a
// user's pointer and keyboard do.

#include "DisplayFixture.h"
#include "XInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace tarvolen::testing;
namespace host = tarvolen::host;
namespace x11 = tarvolen::host::x11;

namespace
{
const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (testwait::generous);

/** Points XDG_DATA_HOME (where the plug-in keeps its presets) at a fresh folder for the scope. */
struct ScopedDataFolder
{
    ScopedDataFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tarvolen-real-input-" + juce::Uuid().toString()))
    {
        folder.createDirectory();

        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;

        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedDataFolder()
    {
        if (previous.isNotEmpty())
            ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");

        folder.deleteRecursively (false);
    }

    juce::File presets() const { return folder.getChildFile ("Vemblor/Tarvolen/Presets"); }

    const juce::File folder;
    juce::String previous;
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

/** The plug-in's own state: the host library wraps a hosted VST3's state in XML, a VST 2.4's chunk in a bank
    (a 160-byte header that ends with the chunk's size, big-endian). */
juce::MemoryBlock ownState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto* bytes = static_cast<const char*> (state.getData());

    if (state.getSize() >= 160 && juce::String (bytes, 4) == "CcnK" && juce::String (bytes + 8, 4) == "FBCh")
    {
        const auto size = (size_t)juce::ByteOrder::bigEndianInt (bytes + 156);
        return juce::MemoryBlock (bytes + 160, juce::jmin (size, state.getSize() - 160));
    }

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize()))
    {
        juce::MemoryBlock component;

        if (const auto* child = xml->getChildByName ("IComponent"))
            if (component.fromBase64Encoding (child->getAllSubText()))
                return component;
    }

    return state;
}

/** The name of the current preset in the plug-in's state (its state begins with the preset's metadata). */
juce::String currentPresetName (juce::AudioPluginInstance& plugin)
{
    const auto state = ownState (plugin);
    juce::MemoryInputStream in (state, false);
    return juce::ValueTree::readFromStream (in).getProperty ("preset_name").toString();
}

/** A preset file: metadata of its own before the parameter state of a state the plug-in gave. */
void writePreset (const juce::File& file, const juce::String& category, const juce::String& name,
                  const juce::MemoryBlock& pluginState)
{
    juce::MemoryInputStream in (pluginState, false);
    juce::ValueTree::readFromStream (in); // the plug-in's current preset, replaced
    juce::MemoryBlock parameters;
    in.readIntoMemoryBlock (parameters);

    juce::ValueTree metadata ("preset_data_tree");
    metadata.setProperty ("preset_name", name, nullptr);
    metadata.setProperty ("preset_cat", category, nullptr);
    metadata.setProperty ("preset_tags", juce::var (juce::Array<juce::var>()), nullptr);
    metadata.setProperty ("preset_creator", juce::String(), nullptr);
    metadata.setProperty ("preset_id", juce::Uuid().toString(), nullptr);

    juce::MemoryOutputStream out;
    metadata.writeToStream (out);
    out.write (parameters.getData(), parameters.getSize());
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

bool near (std::uint32_t argb, std::uint32_t rgb, int tolerance)
{
    const auto channel = [] (std::uint32_t v, int shift) { return (int)((v >> shift) & 0xFFu); };

    for (const int shift : {16, 8, 0})
        if (std::abs (channel (argb, shift) - channel (rgb, shift)) > tolerance)
            return false;

    return true;
}
} // namespace

class RealInput : public HostTest
{
};

TEST_P (RealInput, BrowseChooseStepResetAndSaveAPreset)
{
    TARVOLEN_SKIP_WITHOUT_DISPLAY();

    if (!x_input::available())
        GTEST_SKIP() << "the X server has no test extension";

    ScopedDataFolder data;

    // Two presets of different mixes, written before the plug-in that the test drives scans its folder.
    {
        auto maker = loadPlugin (GetParam());
        ASSERT_NE (maker, nullptr);
        auto* mix = parameterNamed (*maker, "Mix");
        ASSERT_NE (mix, nullptr);

        for (const auto& [name, value] : {std::pair{"Deep", 0.2f}, {"Round", 0.7f}})
        {
            mix->setValueNotifyingHost (value);
            const auto state = ownState (*maker);
            writePreset (data.presets().getChildFile ("Bass").getChildFile (juce::String (name) + ".vmbl"),
                         "Bass", name, state);
        }
    }

    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_EQ (currentPresetName (*plugin), "Default Preset");

    const x11::Display display;
    ASSERT_TRUE (display.isOpen());
    host::EditorWindow window (*plugin);
    std::optional<host::ShownEditor> shown;
    ASSERT_TRUE (host::runMessagesUntil (
        [&]
        {
            shown = host::shownEditor (display, window);
            return shown.has_value() && shown->fillsHost;
        },
        timeout));

    const auto scale = shown->info.height / 504.0;
    const auto screenX = [&] (double designX) { return shown->info.x + (int)std::lround (designX * scale); };
    const auto screenY = [&] (double designY) { return shown->info.y + (int)std::lround (designY * scale); };

    // The pixel that the editor shows at a point of its design, and whether any in a box of the design is
    // lit (text in the skin's light grey, or the placeholder's half of it).
    const auto pixelAt = [&] (const x11::Pixels& pixels, double designX, double designY)
    {
        const auto x = juce::jlimit (0, pixels.width - 1, (int)(designX * scale));
        const auto y = juce::jlimit (0, pixels.height - 1, (int)(designY * scale));
        return pixels.argb[(size_t)y * (size_t)pixels.width + (size_t)x];
    };

    const auto shows = [&] (double designX, double designY, std::uint32_t rgb)
    {
        const auto pixels = display.grab (shown->window);
        return pixels && near (pixelAt (*pixels, designX, designY), rgb, 2);
    };

    const auto anyLit = [&] (juce::Rectangle<int> box)
    {
        const auto pixels = display.grab (shown->window);

        for (int y = box.getY(); pixels && y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (((pixelAt (*pixels, x + 0.5, y + 0.5) >> 16) & 0xFFu) > 0x60)
                    return true;

        return false;
    };

    const auto clickAt = [&] (double designX, double designY)
    {
        x_input::moveTo (screenX (designX), screenY (designY));
        x_input::click();
    };

    // The browser's and the save panel's dark panel colour, apart from the editor's greys behind them.
    constexpr std::uint32_t panelColour = 0x2B252D;
    ASSERT_FALSE (shows (600.5, 340.5, panelColour));

    // Under the pointer the selector's text brightens (the skin's light grey, 193, brighter by half: 213); a
    // click on it then opens the browser.
    const auto brightest = [&] (juce::Rectangle<int> box)
    {
        const auto pixels = display.grab (shown->window);
        int best = 0;

        for (int y = box.getY(); pixels && y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = std::max (best, (int)((pixelAt (*pixels, x + 0.5, y + 0.5) >> 16) & 0xFFu));

        return best;
    };

    const juce::Rectangle<int> selectorText (350, 28, 130, 18);
    ASSERT_LT (brightest (selectorText), 0xD0);
    x_input::moveTo (screenX (413.0), screenY (39.0));
    ASSERT_TRUE (host::runMessagesUntil ([&] { return brightest (selectorText) >= 0xD0; }, timeout))
        << "the selector did not see the pointer";
    x_input::click();
    ASSERT_TRUE (host::runMessagesUntil ([&] { return shows (600.5, 340.5, panelColour); }, timeout))
        << "the browser did not open";

    // Categories: "Bass", "Factory", "User"; a click on "Bass" lists its presets, one on "Deep" loads it.
    // (the current preset's category, "Factory", holds one preset: the second row of names shows once the
    // two of "Bass" are listed)
    const juce::Rectangle<int> secondNameRow (366, 96, 200, 16);
    ASSERT_FALSE (anyLit (secondNameRow));
    clickAt (253.0, 80.0);
    ASSERT_TRUE (host::runMessagesUntil ([&] { return anyLit (secondNameRow); }, timeout))
        << "the names of the category did not show";
    clickAt (396.0, 80.0);
    ASSERT_TRUE (host::runMessagesUntil ([&] { return currentPresetName (*plugin) == "Deep"; }, timeout))
        << "now " << currentPresetName (*plugin);
    EXPECT_NEAR (parameterNamed (*plugin, "Mix")->getValue(), 0.2f, 0.01f);

    // The buttons on the selector lie above the open browser: next steps to "Round", previous back to
    // "Deep", and the reset button loads the default preset.
    for (const auto& [x, expected] : {std::pair{255.5, "Round"}, {228.5, "Deep"}, {598.5, "Default Preset"}})
    {
        clickAt (x, 35.5);
        ASSERT_TRUE (
            host::runMessagesUntil ([&] { return currentPresetName (*plugin) == expected; }, timeout))
            << "now " << currentPresetName (*plugin) << " instead of " << expected;
    }

    // A click outside the lists closes the browser.
    clickAt (100.0, 470.0);
    ASSERT_TRUE (host::runMessagesUntil ([&] { return !shows (600.5, 340.5, panelColour); }, timeout));

    // The save button opens the save panel; a name typed into its field and Return save a user preset.
    clickAt (572.0, 35.0);
    ASSERT_TRUE (host::runMessagesUntil ([&] { return shows (260.5, 170.5, panelColour); }, timeout))
        << "the save panel did not open";
    // The field takes the keyboard focus as the panel opens (its placeholder shows only without it), and
    // keeps it when clicked.
    const juce::Rectangle<int> placeholder (303, 240, 120, 18);
    ASSERT_TRUE (host::runMessagesUntil ([&] { return !anyLit (placeholder); }, timeout))
        << "the name field did not take the focus";
    clickAt (413.0, 249.0);
    x_input::type ("My Sound");
    x_input::key ("Return");

    const auto saved = data.presets().getChildFile ("User/My Sound.vmbl");
    ASSERT_TRUE (host::runMessagesUntil ([&] { return saved.existsAsFile(); }, timeout))
        << "no " << saved.getFullPathName();
    EXPECT_TRUE (host::runMessagesUntil ([&] { return currentPresetName (*plugin) == "My Sound"; }, timeout));
    EXPECT_TRUE (host::runMessagesUntil ([&] { return !shows (260.5, 170.5, panelColour); }, timeout))
        << "the panel closes once saved";
}

INSTANTIATE_TEST_SUITE_P (Formats, RealInput, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
