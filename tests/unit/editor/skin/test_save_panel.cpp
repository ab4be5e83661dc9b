// The save panel and the skin's text editor: what a save with each kind of name comes to, Return, cancel and
// a click outside the box, a save that fails on a read-only folder, the layout and what they draw.

#include "editor/base/TextEditorBase.h"
#include "editor/skin/SkinLookAndFeel.h"
#include "editor/skin/SkinSavePanel.h"
#include "support/PresetWidgetTestSupport.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace preset_widget_test;

namespace
{
/** Every file below the folder, by path relative to it. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;

    // The search goes into subfolders but returns files only, so an empty folder leaves no trace
    // in the list.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    // Directory order is not fixed, and the lists are compared element by element. The argument
    // makes the sort case-sensitive; expected lists must be sorted the same way.
    paths.sort (false);
    return paths;
}

/** The save panel over the whole of an editor-sized component with the product's look-and-feel, shown. */
struct Saving : ::testing::Test
{
    Saving()
    {
        editor.setLookAndFeel (&lookAndFeel);
        editor.setBounds (0, 0, 832, 504);
        // Added hidden, so that the setVisible call below is a real change of visibility, which is
        // what makes the panel start afresh.
        editor.addChildComponent (panel);
        panel.setBounds (editor.getLocalBounds());
        panel.setVisible (true);
    }

    // Takes the look-and-feel off the editor before the members are destroyed, so no component
    // refers to it during teardown.
    ~Saving() override { editor.setLookAndFeel (nullptr); }

    // Replaces the whole content in one go, and the second argument has the field tell its
    // listeners about the change.
    void type (const juce::String& text) { panel.getNameEditor().setText (text, true); }

    /** A click on the button, delivered as the button delivers it. */
    void press (juce::Button& button)
    {
        // triggerClick only posts the click, so the messages have to be delivered before its
        // effect can be checked. A failed ASSERT here leaves this helper but not the test that
        // called it.
        button.triggerClick();
        ASSERT_TRUE (testwait::deliverPostedMessages());
    }

    juce::String caption() { return panel.getCaption().getText(); }

    // The order of these members matters: the processor is built on the rig and the panel on the
    // processor. Destruction runs backwards, so the panel goes first, then the editor that holds
    // it, then the look-and-feel.
    PresetRig rig;
    SavingProcessor processor{rig};
    PluginLookAndFeel lookAndFeel;
    juce::Component editor;
    kelvrofx::SaveComponent panel{processor};
};

/** Makes a folder read-only for the scope, for root too (which ignores the permission bits) through the
    file system's immutable flag. */
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        const auto path = folder.getFullPathName().toStdString();
        ::chmod (path.c_str(), 0555);

        if (::geteuid() == 0)
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY);

            if (fd >= 0)
            {
                // The present flags are read first and the immutable one is added to them, since
                // setting the flag alone would clear the others.
                int flags = 0;

                if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
                {
                    flags |= FS_IMMUTABLE_FL;
                    immutable = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
                }

                ::close (fd);
            }
        }

        // Whether it worked: a file that can be made here shows it did not.
        const auto probe = folder.getChildFile ("probe");
        // create() returns a failed result when the folder refuses the file, and that is the
        // wanted outcome. If the file was made after all, the next line removes it so that it does
        // not turn up in later listings.
        effective = !probe.create();
        probe.deleteFile();
    }

    ~ReadOnlyFolder()
    {
        const auto path = folder.getFullPathName().toStdString();

        // The flag is cleared before the chmod below, because an immutable folder refuses a change
        // of permissions even from root. Left set, it would also keep the folder's files from
        // being deleted.
        if (immutable)
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;

            if (fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
            {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
            }

            if (fd >= 0)
                ::close (fd);
        }

        ::chmod (path.c_str(), 0755);
    }

    const juce::File folder;
    // True only if this object set the flag, so the destructor does not touch one it did not set.
    bool immutable = false;
    // Tells the test whether writing is really blocked; if not, it skips, as the save would simply
    // succeed.
    bool effective = false;
};
} // namespace

TEST_F (Saving, TheBoxSitsInTheMiddleWithItsCaptionFieldAndButtons)
{
    EXPECT_EQ (panel.getPanelArea(), juce::Rectangle<int> (251, 162, 330, 180));
    // The caption's line at the middle of y 195 to 221, with room for a second line.
    EXPECT_EQ (panel.getCaption().getBounds(), juce::Rectangle<int> (284, 188, 265, 40));
    EXPECT_EQ (panel.getNameEditor().getBounds(), juce::Rectangle<int> (283, 235, 265, 29));
    EXPECT_EQ (panel.getCancelButton().getBounds(), juce::Rectangle<int> (283, 275, 131, 29));
    EXPECT_EQ (panel.getSaveButton().getBounds(), juce::Rectangle<int> (417, 275, 131, 29));
    EXPECT_EQ (caption(), "name your preset");
    EXPECT_EQ (panel.getCancelButton().getText(), "cancel");
    EXPECT_EQ (panel.getSaveButton().getText(), "save");
    EXPECT_EQ (panel.getNameEditor().getPlaceholderText(), "preset name here ...");
}

TEST_F (Saving, EachKindOfNameSavesOrKeepsThePanelOpenWithTheReason)
{
    struct Case
    {
        const char* what;
        juce::String typed;
        juce::String savedAs; // the file in the user folder; empty when refused
    };

    const Case cases[] = {
        {"a plain name", "Warm Pad", "Warm Pad.vmbl"},
        {"a space between words and inside", "my  big pad", "my  big pad.vmbl"},
        {"trailing blanks, tabs and line ends are cleaned off", "Lead\t \r\n", "Lead.vmbl"},
        {"path separators are dropped", "a/b\\c", "abc.vmbl"},
        {"a climb out of the folder", "../escape", {}},
        {"a name Windows reserves", "CON", {}},
        {"a hidden file", ".hidden", {}},
        {"only blanks", "   ", {}},
        {"too long", juce::String::repeatedString ("x", 65), {}},
        {"control characters only", "\t\r\n", {}},
    };

    for (const auto& c : cases)
    {
        // Files of earlier cases stay in the folder, so each case is measured against the listing
        // taken just before it.
        const auto before = filesBelow (rig.root.folder);
        // A successful save hides the panel, so it is shown again here; after a refusal it is
        // still visible and the call changes nothing.
        panel.setVisible (true);
        type (c.typed);
        // Read back from the field, because cleaning may make its text differ from what was typed,
        // as with tabs and line ends.
        const auto inField = panel.getNameEditor().getText();
        press (panel.getSaveButton());

        ASSERT_FALSE (processor.names.empty()) << c.what;
        const auto result = processor.results.back();
        auto expectedFiles = before;

        if (c.savedAs.isNotEmpty())
        {
            EXPECT_EQ (result, quendrix::UserPresetSaveResult::saved) << c.what;
            EXPECT_FALSE (panel.isVisible()) << c.what;
            // The list has to be sorted again after the addition to match the order filesBelow
            // returns.
            expectedFiles.addIfNotAlreadyThere ("User/" + c.savedAs);
            expectedFiles.sort (false);
            const auto current = rig.manager.getCurrentPreset();
            ASSERT_TRUE (current.has_value()) << c.what;
            EXPECT_EQ (current->name + ".vmbl", c.savedAs) << c.what;
            EXPECT_EQ (current->category, "User") << c.what;
        }
        else
        {
            EXPECT_EQ (result, quendrix::UserPresetSaveResult::nameRefused) << c.what;
            EXPECT_TRUE (panel.isVisible()) << c.what;
            EXPECT_EQ (panel.getNameEditor().getText(), inField) << c.what << ": the typed text stays";
            EXPECT_EQ (caption(), quendrix::getDescription (result)) << c.what;
        }

        // Comparing the whole tree also catches a file written under another name or in another
        // folder, in refused cases too.
        EXPECT_EQ (filesBelow (rig.root.folder), expectedFiles) << c.what;
    }

    // The listing only sees what is below the root, so a file that ended up beside the root needs
    // a check of its own.
    EXPECT_FALSE (rig.root.folder.getSiblingFile ("escape.vmbl").exists());
}

TEST_F (Saving, AnEmptyFieldSavesNothingAndShowingAgainStartsAfresh)
{
    press (panel.getSaveButton());
    EXPECT_TRUE (panel.isVisible());
    // The processor was never asked to save: an empty field is stopped in the panel, and unlike a
    // refused name it leaves the caption alone.
    EXPECT_TRUE (processor.names.empty());
    EXPECT_EQ (caption(), "name your preset");

    // A refusal's reason and the typed text last until the panel is shown again.
    type ("CON");
    press (panel.getSaveButton());
    // Makes sure the refusal changed the caption; otherwise the reset checked below would prove
    // nothing.
    ASSERT_NE (caption(), "name your preset");
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (caption(), "name your preset");
    EXPECT_EQ (panel.getNameEditor().getTotalNumChars(), 0);
}

TEST_F (Saving, ReturnInTheFieldSavesAsTheSaveButtonDoes)
{
    type ("From Return");
    ASSERT_TRUE (panel.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The save may arrive through the message queue after keyPressed has returned, so the test
    // waits for the panel to close.
    ASSERT_TRUE (testwait::pumpUntil ([this] { return !panel.isVisible(); }));
    EXPECT_EQ (processor.names, std::vector<juce::String>{"From Return"});
    EXPECT_TRUE (rig.userFolder().getChildFile ("From Return.vmbl").existsAsFile());

    // Return in an empty field does nothing, as the button does.
    panel.setVisible (true);
    // The key counts as handled even though nothing is saved.
    ASSERT_TRUE (panel.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (testwait::deliverPostedMessages());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (processor.names.size(), 1u);
}

TEST_F (Saving, CancelAndAClickOutsideTheBoxHideThePanelWithoutSaving)
{
    type ("Not This");
    press (panel.getCancelButton());
    EXPECT_FALSE (panel.isVisible());

    panel.setVisible (true);
    EXPECT_EQ (panel.getNameEditor().getTotalNumChars(), 0);
    type ("Nor This");

    struct Case
    {
        juce::Point<float> at;
        bool staysOpen;
    };

    // The box spans x from 251 up to but not including 581, and y from 162 up to but not including
    // 342. So (580, 341) is its last pixel, while 581 across or 342 down is already outside.
    const Case cases[] = {
        {{260.0f, 170.0f}, true},  // inside the box, off its children
        {{251.0f, 162.0f}, true},  // its top-left corner
        {{580.0f, 341.0f}, true},  // its bottom-right pixel
        {{581.0f, 300.0f}, false}, // just right of it
        {{300.0f, 342.0f}, false}, // just below it
        {{250.0f, 200.0f}, false}, {{10.0f, 10.0f}, false},
    };

    for (const auto& c : cases)
    {
        panel.setVisible (true);
        type ("Nor This");
        click (panel, c.at);
        EXPECT_EQ (panel.isVisible(), c.staysOpen) << c.at.toString();
    }

    EXPECT_TRUE (processor.names.empty());
    EXPECT_TRUE (filesBelow (rig.userFolder()).isEmpty());
}

TEST_F (Saving, ASaveThatFailsOnAReadOnlyFolderKeepsThePanelOpenAndTheOldFile)
{
    // The first save holds 10 and the second attempt 90, so a file that had been overwritten would
    // differ from the old bytes.
    rig.parameters.manager.setParameterValue ("mix", 10.0f);
    type ("Keep");
    press (panel.getSaveButton());
    const auto file = rig.userFolder().getChildFile ("Keep.vmbl");
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    // Made only after the first save has succeeded. It is a local, so the folder is writable again
    // before the fixture cleans up, also when the test skips.
    ReadOnlyFolder readOnly (rig.userFolder());

    if (!readOnly.effective)
        GTEST_SKIP() << "the folder cannot be made read-only here";

    rig.parameters.manager.setParameterValue ("mix", 90.0f);
    panel.setVisible (true);
    type ("Keep");
    press (panel.getSaveButton());

    const auto result = processor.results.back();
    // Which failure is reported is left open; the caption only has to match whichever it was.
    EXPECT_NE (result, quendrix::UserPresetSaveResult::saved);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getNameEditor().getText(), "Keep");
    EXPECT_EQ (caption(), quendrix::getDescription (result));
    EXPECT_NE (caption(), "name your preset");

    juce::MemoryBlock now;
    ASSERT_TRUE (file.loadFileAsData (now));
    EXPECT_EQ (now, old);
    // The old file must also be the only one, so the failed attempt may leave no partial or
    // temporary file behind.
    EXPECT_EQ (filesBelow (rig.userFolder()), juce::StringArray ("Keep.vmbl"));
}

//==================================================================================================================
TEST (SkinTextEditor, CleaningRemovesControlCharactersAndTrailingBlanks)
{
    struct Case
    {
        juce::String in, out;
    };

    // Control characters are removed without putting a space in their place, so a line break
    // between a and b gives ab. Blanks are cut at the end only; leading ones stay. The UTF-8
    // literals are split before the e because it is a hexadecimal digit and would otherwise be
    // read as part of the \x9f escape.
    const Case cases[] = {
        {"a\tb\n", "ab"},
        {"My Pad", "My Pad"},
        {"  lead  ", "  lead"},
        {"a\r\nb", "ab"},
        {juce::String ("x") + juce::String::charToString (7) + "y", "xy"},
        {juce::String ("l") + juce::String::charToString (0x2028) + "m", "lm"},
        {juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                 "e"),
         juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                 "e")},
        {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (kelvrofx::TextEditor::cleanText (c.in), c.out) << c.in.toStdString();
}

TEST_F (Saving, TheFieldShowsItsPlaceholderWhileEmptyAndUnfocused)
{
    auto& field = panel.getNameEditor();
    const auto light = kelvrofx::KelvrofxLookAndFeel::lightColour();

    // The placeholder at half opacity over the panel's dark box, from 9 pixels in; nothing else inside the
    // outline but the text.
    const auto placeholderPixels = [&]
    {
        const auto image = widget_test::snapshot (panel);
        // Two pixels are taken off each side so that the light outline is not counted as text.
        const auto area = field.getBounds().reduced (2);
        int lit = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lit += image.getPixelAt (x, y).getRed() > 0x60 ? 1 : 0;

        return lit;
    };

    const auto empty = placeholderPixels();
    EXPECT_GT (empty, 50);
    type ("x");
    // A single x lights far fewer pixels than the placeholder, so falling below half shows that
    // the placeholder is gone and not just drawn over.
    EXPECT_LT (placeholderPixels(), empty / 2);
    type ({});
    EXPECT_EQ (placeholderPixels(), empty);

    // The outline in the light colour all round; nothing drawn behind the text.
    const auto image = widget_test::snapshot (field);
    EXPECT_NEAR (image.getPixelAt (field.getWidth() / 2, 0).getRed(), light.getRed(), 3);
    EXPECT_NEAR (image.getPixelAt (0, field.getHeight() / 2).getRed(), light.getRed(), 3);
    // The field is drawn on its own here, so a pixel it does not paint stays fully transparent.
    // Eight pixels below the middle keeps clear of the text line.
    EXPECT_EQ (image.getPixelAt (field.getWidth() / 2, field.getHeight() / 2 + 8).getAlpha(), 0);
}

TEST_F (Saving, TheCaptionShowsEveryTextAtTheFullWidthOfItsFontOnTwoLinesWhenOneIsTooShort)
{
    // A text that fits the caption shows in one line; a reason too wide for one shows on two, broken between
    // words, each line as wide as its words in the caption's font (none squeezed), all inside the caption.
    using quendrix::UserPresetSaveResult;
    auto& captionLabel = panel.getCaption();
    const auto font = captionLabel.getFont();
    const auto textWidth =
        captionLabel.getBorderSize().subtractedFrom (captionLabel.getLocalBounds()).getWidth();

    juce::StringArray texts{kelvrofx::SaveComponent::captionText};

    for (const auto result : {UserPresetSaveResult::nameRefused, UserPresetSaveResult::folderUnavailable,
                              UserPresetSaveResult::writeFailed})
        texts.add (quendrix::getDescription (result));

    for (const auto& text : texts)
    {
        captionLabel.setText (text, juce::dontSendNotification);
        const auto lines = widget_test::inkLines (widget_test::snapshot (captionLabel));
        const auto oneLine = font.getStringWidthFloat (text) <= (float)textWidth;
        ASSERT_EQ (lines.size(), oneLine ? 1u : 2u) << text;

        auto matches = [&font] (const widget_test::InkLine& line, const juce::String& words)
        { return std::abs (line.width() - widget_test::naturalInkWidth (words, font)) <= 1; };

        const auto words = juce::StringArray::fromTokens (text, " ", "");
        bool atFullWidth = oneLine && matches (lines[0], text);

        for (int split = 1; !oneLine && split < words.size(); ++split)
            atFullWidth = atFullWidth || (matches (lines[0], words.joinIntoString (" ", 0, split)) &&
                                          matches (lines[1], words.joinIntoString (" ", split)));

        EXPECT_TRUE (atFullWidth) << text;
        EXPECT_GT (lines.front().top, 0) << text;
        EXPECT_LT (lines.back().bottom, captionLabel.getHeight()) << text;
    }
}

TEST_F (Saving, TheButtonsOutlinesAreAsStrongAsTheFieldsAllRound)
{
    // Each one-pixel outline lies inside its component, so no half of it is cut off: in the middle of every
    // side the buttons' outlines show the light colour as the field's does.
    const auto image = widget_test::snapshot (panel);
    const auto light = kelvrofx::KelvrofxLookAndFeel::lightColour();

    auto sides = [&image] (juce::Rectangle<int> r)
    {
        return std::array<juce::Colour, 4>{
            image.getPixelAt (r.getCentreX(), r.getY()), image.getPixelAt (r.getCentreX(), r.getBottom() - 1),
            image.getPixelAt (r.getX(), r.getCentreY()), image.getPixelAt (r.getRight() - 1, r.getCentreY())};
    };

    const auto field = sides (panel.getNameEditor().getBounds());

    for (auto* button : {&panel.getCancelButton(), &panel.getSaveButton()})
    {
        const auto outline = sides (button->getBounds());

        for (size_t i = 0; i < outline.size(); ++i)
        {
            EXPECT_NEAR (field[i].getRed(), light.getRed(), 3) << "side " << i;
            EXPECT_NEAR (outline[i].getRed(), field[i].getRed(), 3) << button->getName() << ", side " << i;
        }
    }
}

TEST_F (Saving, ARightClickInTheFieldOpensNoMenuAndLeavesTheCaret)
{
    auto& field = panel.getNameEditor();
    type ("abcdefgh");

    // A first click, as the one that focuses the field: later clicks place the caret.
    const juce::Point<float> start (2.0f, 14.0f), end (200.0f, 14.0f);
    field.mouseDown (widget_test::mouseAt (field, start, widget_test::leftButton, start));
    field.mouseUp (widget_test::mouseAt (field, start, widget_test::leftButton, start));
    // Puts the caret at the start, so that any move towards the click at x = 200 shows.
    field.setCaretPosition (0);

    field.mouseDown (widget_test::mouseAt (field, end, juce::ModifierKeys::rightButtonModifier, end));
    EXPECT_EQ (field.getCaretPosition(), 0);

    // A left click there moves it.
    field.mouseDown (widget_test::mouseAt (field, end, widget_test::leftButton, end));
    // The same point with the left button puts the caret after all eight letters, which shows that
    // the right click would have moved it had it been treated alike.
    EXPECT_EQ (field.getCaretPosition(), 8);
}

//==================================================================================================================
TEST (TextEditors, AColourSetLaterOnAnAncestorOrTheLookAndFeelReachesThemAndPaintingSetsNone)
{
    // The framework's and the skin's text editor: a text colour and a selection colour set on an ancestor,
    // or changed on the look-and-feel, after the editor was placed reach the text that JUCE draws. The paint
    // only looks them up; the colours JUCE keeps are handed over by the update that paint posts.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<quendrix::TextEditorBase>()> make;
        int textId, highlightId;
    };

    const Case cases[] = {
        {"framework text editor", [] { return std::make_unique<quendrix::TextEditorBase>(); },
         quendrix::TextEditorBase::textColourId, quendrix::TextEditorBase::highlightColourId},
        {"skin text editor", [] { return std::make_unique<kelvrofx::TextEditor> (false); },
         kelvrofx::TextEditor::textColourId, kelvrofx::TextEditor::highlightColourId},
    };

    const juce::Colour red (0xFFE02010u), green (0x8010C040u);

    for (const auto& c : cases)
    {
        for (const bool onLookAndFeel : {false, true})
        {
            SCOPED_TRACE (juce::String (c.name) + (onLookAndFeel ? ", look-and-feel" : ", ancestor"));
            quendrix::QuendrixLookAndFeel lnf;
            juce::Component top, parent;
            top.setLookAndFeel (&lnf);
            top.setBounds (0, 0, 140, 40);
            top.addAndMakeVisible (parent);
            parent.setBounds (top.getLocalBounds());
            auto editor = c.make();
            parent.addAndMakeVisible (*editor);
            editor->setBounds (0, 0, 140, 40);
            editor->setText ("HHHHHHHH", false);

            auto redPixels = [&]
            {
                const auto image = widget_test::snapshot (*editor);
                int n = 0;

                for (int y = 4; y < image.getHeight() - 4; ++y)
                    for (int x = 4; x < image.getWidth() - 4; ++x)
                    {
                        const auto p = image.getPixelAt (x, y);
                        n += p.getAlpha() > 200 && std::abs (p.getRed() - red.getRed()) < 30 &&
                                     std::abs (p.getGreen() - red.getGreen()) < 30 &&
                                     std::abs (p.getBlue() - red.getBlue()) < 30
                                 ? 1
                                 : 0;
                    }

                return n;
            };

            ASSERT_EQ (redPixels(), 0);
            const auto highlightBefore = editor->findColour (juce::TextEditor::highlightColourId);
            if (onLookAndFeel)
            {
                lnf.setColour (c.textId, red);
                lnf.setColour (c.highlightId, green);
            }
            else
            {
                top.setColour (c.textId, red);
                top.setColour (c.highlightId, green);
            }

            widget_test::snapshot (*editor);
            EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), highlightBefore)
                << "painting set a colour";

            ASSERT_TRUE (testwait::deliverPostedMessages());
            EXPECT_GT (redPixels(), 20) << "the text in the new colour";
            EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), green);

            editor.reset();
            top.setLookAndFeel (nullptr);
        }
    }
}
