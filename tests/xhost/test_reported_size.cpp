// What the plug-in tells a host of its editor's size at the stored scales of a project: the size it
// reports before the editor opens (effEditGetRect, IPlugView::getSize), the size it reports once open, the
// size its window has, and every size it asks the host for. A host sizes its window by one of these (Ardour
// by effEditGetRect after effEditOpen, this host by the one before), so they must all be one size, and the
// same again when the editor opens a second time; the host's window then shows no band the editor leaves
// uncovered.

#include "xhost/PluginState.h"
#include "xhost/XHostFixture.h"

#include <algorithm>

using namespace tarvolen::xhost;
using namespace tarvolen::xhost::testing;

class ReportedSize : public HostTest
{
};

TEST_P (ReportedSize, IsOneSizeBeforeAndAfterOpeningInTheWindowAndInEveryRequest)
{
    ASSERT_NE (load(), nullptr);

    struct Case
    {
        double stored;
        Size expected;
    };
    // 1.2: 504 x 1.2 = 604.8 makes 605 rows, and 605 rows of the design's aspect 999 columns (998.7).
    const Case cases[] = {
        {1.0, {832, 504}},
        {1.2, {999, 605}},
    };

    for (const auto& c : cases)
    {
        const auto state = plugin_state::withStoredScale (host->state(), c.stored);
        ASSERT_TRUE (state.has_value()) << "the plug-in's state could not be read";
        ASSERT_TRUE (host->setState (*state));
        ASSERT_EQ (plugin_state::storedScale (host->state()), c.stored)
            << "the plug-in took the stored scale";

        for (int opening = 1; opening <= 2; ++opening)
        {
            const auto what = "stored " + std::to_string (c.stored) + ", opening " + std::to_string (opening);
            const auto requestsBefore = host->sizeRequests().size();
            ASSERT_TRUE (openAndPaint()) << what;

            EXPECT_EQ (host->opening().before, c.expected) << what << ": before opening";
            EXPECT_EQ (host->opening().after, c.expected) << what << ": once open";
            EXPECT_EQ (host->pluginArea()->size(), c.expected) << what << ": the plug-in's window";
            EXPECT_EQ (host->hostWindowSize(), c.expected) << what << ": the host's window";
            for (size_t i = requestsBefore; i < host->sizeRequests().size(); ++i)
                EXPECT_EQ (host->sizeRequests()[i], c.expected) << what << ": a size request";

            const auto whole = host->grabHost();
            ASSERT_TRUE (whole.has_value()) << what;
            EXPECT_EQ (std::count (whole->argb.begin(), whole->argb.end(), Host::backdrop), 0)
                << what << ": pixels of the host's window that the editor leaves uncovered";
            host->closeEditor();
        }
    }
}

TARVOLEN_XHOST_SETTINGS (ReportedSize);
