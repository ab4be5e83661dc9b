#include "ReferenceRenders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
/** The commit whose code rendered the stored excerpts: the sound before the work on speed
    (./scripts/render-reference with this commit writes them again, bit for bit on the same machine). */
constexpr const char* renderedFrom = "821bfaaab170a2d0e626c7322bb1175d40d4c20a";

/** Every render stays within this much of its stored excerpts: the relative RMS of the difference, in dB. A
    faster way to compute the same sound differs from the stored one by rounding alone, far below this. */
constexpr double boundDb = -100.0;

juce::File storedFileFor (const reference::RenderCase& renderCase)
{
    return juce::File (TARVOLEN_REFERENCE_RENDERS).getChildFile (reference::fileNameFor (renderCase));
}

class ReferenceRender : public ::testing::TestWithParam<reference::RenderCase>
{
};
} // namespace

TEST_P (ReferenceRender, StaysWithinTheBoundOfTheStoredExcerpts)
{
    const auto& renderCase = GetParam();
    const auto stored = reference::read (storedFileFor (renderCase));
    ASSERT_GT (stored.getNumSamples(), 0)
        << "no stored excerpts for " << renderCase.name << " (rendered from " << renderedFrom << ")";

    // The stored excerpts carry sound: a silent reference could hold nothing.
    EXPECT_GT (stored.getRMSLevel (0, 0, stored.getNumSamples()) +
                   stored.getRMSLevel (1, 0, stored.getNumSamples()),
               1e-3f)
        << renderCase.name;

    const double differenceDb = reference::relativeDifferenceDb (reference::render (renderCase), stored);
    RecordProperty ("difference_db", std::to_string (differenceDb));
    std::cout << renderCase.name << ": " << differenceDb << " dB from the stored excerpts\n";
    EXPECT_LE (differenceDb, boundDb) << renderCase.name << ": the render differs from the one of "
                                      << renderedFrom << " by " << differenceDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (Cases, ReferenceRender, ::testing::ValuesIn (reference::cases()),
                          [] (const ::testing::TestParamInfo<reference::RenderCase>& info)
                          { return info.param.name; });

TEST (ReferenceRenderBound, SeesTheSmallestStepOfTheOutputGain)
{
    // The same comparison sees a change as small as a host can make to the output level: the heavy render
    // with the output 0.1 dB louder (about -39 dB of difference) lies far outside the bound.
    auto renderCase = reference::cases()[1];
    ASSERT_EQ (renderCase.name, "heavy");
    const auto stored = reference::read (storedFileFor (renderCase));
    ASSERT_GT (stored.getNumSamples(), 0);

    renderCase.settings.emplace_back ("output_gain", 0.1f);
    EXPECT_GT (reference::relativeDifferenceDb (reference::render (renderCase), stored), boundDb + 40.0);
}
