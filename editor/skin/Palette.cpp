#include "editor/skin/Palette.h"

#include "resources/EmbeddedResources.h"

namespace kelvrofx
{
namespace
{
/** Holds the typeface made from the embedded font; JUCE deletes it when it shuts down, and a later start
    makes it again on first use. */
class SkinTypefaces : private juce::DeletedAtShutdown
{
public:
    ~SkinTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr skin;
    bool tried = false;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SkinTypefaces)
};

JUCE_IMPLEMENT_SINGLETON (SkinTypefaces)
} // namespace

juce::Typeface::Ptr getSkinTypeface()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* typefaces = SkinTypefaces::getInstance();

    if (!typefaces->tried)
    {
        typefaces->tried = true;

        if (tarvolen::resources::ABeeZeeRegular_ttfSize > 0)
            typefaces->skin = juce::Typeface::createSystemTypefaceFor (
                tarvolen::resources::ABeeZeeRegular_ttf, tarvolen::resources::ABeeZeeRegular_ttfSize);
    }

    return typefaces->skin;
}

juce::Font getSkinFont (float pointHeight)
{
    if (auto typeface = getSkinTypeface())
        return juce::Font (typeface).withPointHeight (pointHeight);

    return juce::Font().withPointHeight (pointHeight);
}
} // namespace kelvrofx
