// The editor window: the scale limits for a display, the size it opens at from the stored scale, resizing and
// the double-click on the corner, the parameter under a control, the look-and-feel's lifetime and the lazy
// rescaling of the background.

#include "EditorRig.h"
#include "editor/skin/Palette.h"

#include <cmath>
#include <limits>

using namespace editor_window_test;
namespace scale = quendrix::editor_scale;

TEST (EditorScale, TheLimitsFollowTheDisplayAndKeepTheWindowOnIt)
{
    struct Case
    {
        const char* what;
        std::optional<DisplayInfo> display;
        float defaultScale, minimum, maximum;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no display", std::nullopt, 1.0f, 1.0f / 1.5f, 1.5f},
        {"1920 x 1080 at 96 DPI", fullHd(), 1.0f, 1.0f / 1.5f, 1.5f},
        {"2560 x 1440 at 96 DPI", DisplayInfo{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 96.0}, 4.0f / 3.0f,
         4.0f / 3.0f / 1.5f, 2.0f},
        {"3840 x 2160 at 96 DPI", DisplayInfo{{0, 0, 3840, 2160}, {0, 0, 3840, 2120}, 96.0}, 2.0f,
         2.0f / 1.5f, 3.0f},
        // 2.0 x 1.5 would not fit: 0.9 x 1400 / 504.
        {"2560 x 1440 at 144 DPI", DisplayInfo{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 144.0}, 2.0f,
         2.0f / 1.5f, 0.9f * 1400.0f / 504.0f},
        // The unmodified rule gives 5.875 (a window of 4888 x 2961 on a 3840 x 2160 screen): everything is
        // capped at 0.9 x 2112 / 504.
        {"3840 x 2160 at 282 DPI", DisplayInfo{{0, 0, 3840, 2160}, {0, 0, 3840, 2112}, 282.0},
         0.9f * 2112.0f / 504.0f, 0.9f * 2112.0f / 504.0f, 0.9f * 2112.0f / 504.0f},
        {"the same in logical pixels at scale 2", DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1056}, 282.0},
         0.9f * 1056.0f / 504.0f, 0.9f * 1056.0f / 504.0f, 0.9f * 1056.0f / 504.0f},
        {"0 DPI counts as 96", DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0.0}, 1.0f, 1.0f / 1.5f,
         1.5f},
        {"a negative DPI counts as 96", DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, -96.0}, 1.0f,
         1.0f / 1.5f, 1.5f},
        {"a DPI that is not a number counts as 96", DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, nan},
         1.0f, 1.0f / 1.5f, 1.5f},
        {"an infinite DPI counts as 96", DisplayInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, inf}, 1.0f,
         1.0f / 1.5f, 1.5f},
        {"1366 x 768 at 96 DPI", DisplayInfo{{0, 0, 1366, 768}, {0, 0, 1366, 740}, 96.0},
         std::sqrt (1366.0f * 768.0f / 2073600.0f), std::sqrt (1366.0f * 768.0f / 2073600.0f) / 1.5f,
         std::sqrt (1366.0f * 768.0f / 2073600.0f) * 1.5f},
        // 0.9 x 800 / 832 = 0.87 caps the maximum (1.08) but not the default (0.72).
        {"800 x 600 at 144 DPI", DisplayInfo{{0, 0, 800, 600}, {0, 0, 800, 600}, 144.0},
         1.5f * std::sqrt (480000.0f / 2073600.0f), 1.5f * std::sqrt (480000.0f / 2073600.0f) / 1.5f,
         0.9f * 800.0f / 832.0f},
        {"a display without a user area sets no cap", DisplayInfo{{0, 0, 3840, 2160}, {}, 282.0}, 5.875f,
         5.875f / 1.5f, 5.875f * 1.5f},
    };

    for (const auto& c : cases)
    {
        const auto limits = scale::limitsFor (c.display);
        EXPECT_NEAR (limits.defaultScale, c.defaultScale, 1e-5f) << c.what;
        EXPECT_NEAR (limits.minimum, c.minimum, 1e-5f) << c.what;
        EXPECT_NEAR (limits.maximum, c.maximum, 1e-5f) << c.what;
        EXPECT_LE (limits.minimum, limits.defaultScale) << c.what;
        EXPECT_LE (limits.defaultScale, limits.maximum) << c.what;

        // The largest window fits nine tenths of the user area.
        if (c.display.has_value() && !c.display->userArea.isEmpty())
        {
            const auto largest = scale::windowSize (limits.maximum);
            EXPECT_LE (largest.x, 0.9 * c.display->userArea.getWidth() + 0.5) << c.what;
            EXPECT_LE (largest.y, 0.9 * c.display->userArea.getHeight() + 0.5) << c.what;
        }
    }
}

TEST (EditorWindow, OpensAtTheStoredScaleWithinTheLimits)
{
    struct Case
    {
        const char* what;
        std::optional<double> stored;
        int width, height;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"nothing stored", std::nullopt, 832, 504},
        {"1.25", 1.25, 1040, 630},
        {"5.0 is clamped to 1.5", 5.0, 1248, 756},
        {"0.1 is clamped to 1 / 1.5: 554.67 rounds to 555", 0.1, 555, 336},
        {"not a number counts as absent", nan, 832, 504},
        {"infinity counts as absent", inf, 832, 504},
        {"minus infinity counts as absent", -inf, 832, 504},
    };

    for (const auto& c : cases)
    {
        EditorRig rig;

        if (c.stored.has_value())
            rig.parameters().setStateProperty ("scale_fac_id", *c.stored);

        auto& editor = rig.open();
        EXPECT_EQ (editor.getWidth(), c.width) << c.what;
        EXPECT_EQ (editor.getHeight(), c.height) << c.what;
        EXPECT_FLOAT_EQ (editor.getScale(), (float)c.height / 504.0f) << c.what;
        EXPECT_NEAR (rig.storedScale(), c.height / 504.0, 1e-6) << c.what << ": the opening size is stored";

        // The main component keeps the design size and is shown scaled.
        auto& main = rig.main();
        EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 832, 504)) << c.what;
        EXPECT_EQ (main.getTransform(), juce::AffineTransform::scale (editor.getScale())) << c.what;

        // The constrainer: truncated sizes, the fixed aspect ratio.
        auto* constrainer = editor.getConstrainer();
        EXPECT_EQ (constrainer->getMinimumWidth(), 554) << c.what;
        EXPECT_EQ (constrainer->getMinimumHeight(), 336) << c.what;
        EXPECT_EQ (constrainer->getMaximumWidth(), 1248) << c.what;
        EXPECT_EQ (constrainer->getMaximumHeight(), 756) << c.what;
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double)(832.0f / 504.0f)) << c.what;
        EXPECT_TRUE (editor.isResizable()) << c.what;
    }
}

TEST (EditorWindow, OnAHighDensityDisplayItOpensOnTheScreen)
{
    EditorRig rig;
    const DisplayInfo laptop{{0, 0, 3840, 2160}, {0, 0, 3840, 2112}, 282.0};
    rig.parameters().setStateProperty ("scale_fac_id", 5.0); // saved on another machine
    auto& editor = rig.open (laptop);
    EXPECT_LE (editor.getWidth(), 0.9 * 3840 + 1);
    EXPECT_LE (editor.getHeight(), 0.9 * 2112 + 1);
    EXPECT_LE (editor.getConstrainer()->getMaximumHeight(), (int)(0.9 * 2112));
}

TEST (EditorWindow, AResizeIsStoredAndScalesTheMainComponent)
{
    EditorRig rig;
    auto& editor = rig.open();

    editor.setSize (1040, 630);
    EXPECT_FLOAT_EQ (editor.getScale(), 1.25f);
    EXPECT_DOUBLE_EQ (rig.storedScale(), 1.25);
    EXPECT_EQ (rig.main().getTransform(), juce::AffineTransform::scale (1.25f));
    EXPECT_EQ (rig.main().getBounds(), juce::Rectangle<int> (0, 0, 832, 504));

    // The corner: 3 % of the width, in the bottom-right corner, above the main component.
    auto* corner = editor.getResizeCorner();
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1009, 599, 31, 31));
    EXPECT_EQ (editor.getIndexOfChildComponent (corner), editor.getIndexOfChildComponent (&rig.main()) + 1);

    // A size beyond the limits is stored as the limit.
    editor.setSize (2000, 1000);
    EXPECT_DOUBLE_EQ (rig.storedScale(), 1.5);

    // The next editor opens at the stored scale.
    editor.setSize (936, 567);
    rig.close();
    EXPECT_EQ (rig.open().getHeight(), 567);
}

TEST (EditorWindow, TheNextWindowOpensAtTheSizeOfTheLast)
{
    // A window stores its scale from its size, and the next window opens at that scale: the two sizes must
    // agree. (With each side rounded on its own, a stored 1.2 opened at 998 x 605 and the next window at
    // 999 x 605; a VST 2.4 host sees both, as the wrapper makes a new editor in effEditOpen after the one
    // that answered effEditGetRect.) The default of a 1920 x 1200 display first, then stored scales.
    const DisplayInfo wide{{0, 0, 1920, 1200}, {0, 0, 1920, 1200}, 96.0};
    const std::optional<double> nothing;

    for (const auto stored : {nothing, std::optional (1.2), std::optional (0.7), std::optional (1.37),
                              std::optional (1.0540926), std::optional (0.1), std::optional (5.0)})
    {
        const auto what = stored ? std::to_string (*stored) : std::string ("the default");
        EditorRig rig;
        if (stored.has_value())
            rig.parameters().setStateProperty ("scale_fac_id", *stored);

        const auto first = rig.open (wide).getBounds();
        rig.close();
        for (int next = 1; next <= 2; ++next)
        {
            EXPECT_EQ (rig.open (wide).getBounds().toString(), first.toString())
                << what << ", window " << next + 1;
            rig.close();
        }
        EXPECT_NEAR (first.getWidth(), first.getHeight() * 832.0 / 504.0, 0.5)
            << what << ": the design's aspect";
    }
}

TEST (EditorWindow, ADoubleClickOnTheCornerReturnsToTheDefaultScaleAndNowhereElse)
{
    EditorRig rig;
    rig.parameters().setStateProperty ("scale_fac_id", 1.25);
    auto& editor = rig.open();
    ASSERT_EQ (editor.getHeight(), 630);

    // Elsewhere: nothing.
    auto* knob = rig.main().findChildWithID ("drive knob");
    editor.mouseDoubleClick (widget_test::mouseAt (*knob, {5.0f, 5.0f}, widget_test::leftButton));
    editor.mouseDoubleClick (widget_test::mouseAt (editor, {5.0f, 5.0f}, widget_test::leftButton));
    EXPECT_EQ (editor.getHeight(), 630);
    EXPECT_DOUBLE_EQ (rig.storedScale(), 1.25);

    auto* corner = editor.getResizeCorner();
    editor.mouseDoubleClick (widget_test::mouseAt (*corner, {20.0f, 20.0f}, widget_test::leftButton));
    EXPECT_EQ (editor.getWidth(), 832);
    EXPECT_EQ (editor.getHeight(), 504);
    EXPECT_DOUBLE_EQ (rig.storedScale(), 1.0);

    // On a larger display the default is larger.
    rig.close();
    rig.parameters().setStateProperty ("scale_fac_id", 1.0);
    auto& large = rig.open (DisplayInfo{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 96.0});
    EXPECT_EQ (large.getHeight(), 504);
    large.mouseDoubleClick (
        widget_test::mouseAt (*large.getResizeCorner(), {20.0f, 20.0f}, widget_test::leftButton));
    EXPECT_EQ (large.getHeight(), 672);
    EXPECT_NEAR (rig.storedScale(), 4.0 / 3.0, 1e-6);
}

TEST (EditorWindow, TellsTheHostWhichParameterAControlBelongsTo)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& parameters = rig.parameters();
    const auto driveIndex = parameters.getParameter ("control_drive")->getParameterIndex();
    ASSERT_GE (driveIndex, 0);

    auto* knob = rig.main().findChildWithID ("drive knob");
    EXPECT_EQ (editor.getControlParameterIndex (*knob), driveIndex);

    // A child of a control without the property of its own: its parent's parameter.
    juce::Component part;
    knob->addChildComponent (part);
    EXPECT_EQ (editor.getControlParameterIndex (part), driveIndex);
    knob->removeChildComponent (&part);

    EXPECT_EQ (editor.getControlParameterIndex (*rig.main().findChildWithID ("solo switch")),
               parameters.getParameter ("thicken_solo")->getParameterIndex());
    EXPECT_EQ (editor.getControlParameterIndex (*rig.main().findChildWithID ("power switch")),
               parameters.getParameter ("power")->getParameterIndex());

    // Neither it nor its parent holds one.
    EXPECT_EQ (editor.getControlParameterIndex (*rig.main().findChildWithID ("drive label")), -1);
    EXPECT_EQ (editor.getControlParameterIndex (*rig.main().findChildWithID ("control title")), -1);
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);

    // A property naming no parameter.
    juce::Component stray;
    stray.getProperties().set (quendrix::COMPONENT_ATTACHED_PARAM_ID, "no_such_parameter");
    EXPECT_EQ (editor.getControlParameterIndex (stray), -1);
}

TEST (EditorWindow, ItsLookAndFeelOutlivesItsComponentsAndLeavesTheDesktopWithIt)
{
    auto& desktop = juce::Desktop::getInstance();
    EditorRig first, second;

    auto& one = first.open();
    EXPECT_EQ (&one.getLookAndFeel(), &one.getPluginLookAndFeel());
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &one.getPluginLookAndFeel());

    // Every widget finds the skin's colours through its parents.
    EXPECT_EQ (
        first.main().findChildWithID ("bypass overlay")->findColour (quendrix::BypassComponent::textColourId),
        juce::Colour (0xFFC1C1C1u));

    // Each editor that opens becomes the default; one that closes while another is the default leaves it.
    auto& two = second.open();
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &two.getPluginLookAndFeel());
    first.close();
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &two.getPluginLookAndFeel());

    // The last one resets the default.
    const auto* gone = &two.getPluginLookAndFeel();
    second.close();
    EXPECT_NE (&desktop.getDefaultLookAndFeel(), gone);
    EXPECT_EQ (dynamic_cast<PluginLookAndFeel*> (&desktop.getDefaultLookAndFeel()), nullptr);
}

TEST (EditorWindow, TheBackgroundIsRescaledOnceTheSizeHasSettled)
{
    EditorRig rig;
    auto& editor = rig.open();

    // The opening size has its background at once.
    EXPECT_TRUE (editor.isBackgroundAtPictureSize());
    EXPECT_EQ (editor.getBackground().getWidth(), 832);

    // A drag: many sizes, none of them rescaled while the drag goes on.
    for (int step = 1; step <= 20; ++step)
    {
        editor.setSize (832 + 10 * step, juce::roundToInt ((832 + 10 * step) * 504.0 / 832.0));
        EXPECT_FALSE (editor.isBackgroundAtPictureSize()) << step;
        EXPECT_EQ (editor.getBackground().getWidth(), 832) << step;
    }

    // The painting meanwhile covers the window: the full-size image, drawn at low quality.
    const auto during = widget_test::snapshot (editor);
    EXPECT_NE (during.getPixelAt (editor.getWidth() - 2, editor.getHeight() / 2), juce::Colour());

    // Once the size stays, the background is rescaled to it.
    ASSERT_TRUE (testwait::pumpUntil ([&] { return editor.isBackgroundAtPictureSize(); }));
    EXPECT_EQ (editor.getBackground().getWidth(), 1032);
    EXPECT_EQ (editor.getBackground().getHeight(), editor.getHeight());
}

TEST (EditorWindow, ASizeOfAnotherShapeShowsOnePictureAtTheLargestScaleThatFits)
{
    // Sizes a host may force on the window whatever the constrainer says (Ardour gives a VST3 window such
    // sizes), and the picture each one shows: the scale, and where the design's 832 x 504 lies.
    struct Case
    {
        const char* what;
        int width, height;
        float scale;
        juce::Rectangle<int> picture;
    };

    const Case cases[] = {
        {"wide: the height decides", 1400, 504, 1.0f, {284, 0, 832, 504}},
        {"tall: the width decides", 1160, 744, 1160.0f / 832.0f, {0, 20, 1160, 703}},
        {"wider than the largest size", 2400, 800, 1.5f, {576, 22, 1248, 756}},
        {"smaller than the smallest size: cut at the right and bottom",
         400,
         300,
         1.0f / 1.5f,
         {0, 0, 555, 336}},
        {"back at the design's aspect", 1040, 630, 1.25f, {0, 0, 1040, 630}},
        {"a pixel off the aspect, as a drag leaves it", 1039, 630, 1.25f, {0, 0, 1039, 630}},
    };

    EditorRig rig;
    auto& editor = rig.open();
    auto& main = rig.main();
    auto* knob = main.findChildWithID ("drive knob");
    auto* corner = editor.getResizeCorner();
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (corner, nullptr);

    for (const auto& c : cases)
    {
        editor.setSize (c.width, c.height);
        ASSERT_TRUE (testwait::pumpUntil ([&] { return editor.isBackgroundAtPictureSize(); })) << c.what;

        EXPECT_NEAR (editor.getScale(), c.scale, 1e-5f) << c.what;
        EXPECT_NEAR (rig.storedScale(), c.scale, 1e-5) << c.what;
        EXPECT_EQ (editor.getPictureArea(), c.picture) << c.what;

        // The controls lie where the picture shows them: the main component at the picture's corner, at the
        // picture's scale.
        EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 832, 504)) << c.what;
        for (const auto point :
             {knob->getLocalBounds().getTopLeft(), knob->getLocalBounds().getBottomRight()})
        {
            const auto inEditor = editor.getLocalPoint (knob, point.toFloat());
            const auto expected = knob->getBounds().getPosition().toFloat() + point.toFloat();
            EXPECT_NEAR (inEditor.x, expected.x * c.scale + (float)c.picture.getX(), 0.01f) << c.what;
            EXPECT_NEAR (inEditor.y, expected.y * c.scale + (float)c.picture.getY(), 0.01f) << c.what;
        }

        // The background covers the picture and nothing else; the rest is the backdrop colour.
        EXPECT_EQ (editor.getBackground().getBounds().withPosition (c.picture.getPosition()), c.picture)
            << c.what;
        const auto image = widget_test::snapshot (editor);
        const auto backdrop = kelvrofx::backgroundColour;
        const auto shown = c.picture.getIntersection (editor.getLocalBounds());

        if (c.picture.getX() > 0)
        {
            EXPECT_EQ (image.getPixelAt (c.picture.getX() - 1, c.height / 2), backdrop) << c.what;
            EXPECT_EQ (image.getPixelAt (c.picture.getRight(), c.height / 2), backdrop) << c.what;
        }

        if (c.picture.getY() > 0)
        {
            EXPECT_EQ (image.getPixelAt (c.width / 2, c.picture.getY() - 1), backdrop) << c.what;
            EXPECT_EQ (image.getPixelAt (c.width / 2, c.picture.getBottom()), backdrop) << c.what;
        }

        // (the background's own pixels inside the picture are not the backdrop colour at its middle row)
        EXPECT_NE (image.getPixelAt (shown.getX() + 2, shown.getCentreY()), backdrop) << c.what;

        // The resize corner sits in the picture's bottom-right corner as far as the window shows it.
        EXPECT_EQ (corner->getRight(), shown.getRight()) << c.what;
        EXPECT_EQ (corner->getBottom(), shown.getBottom()) << c.what;
        EXPECT_EQ (corner->getWidth(), juce::roundToInt ((float)c.picture.getWidth() * 0.03f)) << c.what;
    }
}
