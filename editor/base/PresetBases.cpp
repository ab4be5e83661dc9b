/*
 * Both components register with the preset manager and redraw or refill themselves when it reports
 * a change, first moving the call to the message thread if needed. The selector keeps a copy of
 * the current preset for painting. The browser works through its columns from left to right,
 * because the selections in earlier columns form the filters for the next one. A clicked row
 * enters through entryChosen, which either loads a preset or refills the columns to the right. The
 * browser has no lists until resized has run.
 */
#include "editor/base/PresetBases.h"

namespace quendrix
{
namespace
{
// This is also false when no message manager exists, and asking does not create one.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** Runs the call on the message thread while the component lives: the host may restore its state (and so set
    the current preset) on a thread of its own. */
template <typename Target, typename Call>
void postToMessageThread (const juce::Component::SafePointer<Target>& target, Call&& call)
{
    // The pointer is tested when the posted call runs, not when it is queued, since the component
    // may be deleted in between. The call must own what it captures, as the caller has returned by
    // then.
    juce::MessageManager::callAsync (
        [target, call = std::forward<Call> (call)]() mutable
        {
            if (auto* alive = target.getComponent())
                call (*alive);
        });
}

// The left and top edges count as inside, the right and bottom edges as outside: an area from 45
// to 155 takes x = 45 but not 155. An empty area holds no point.
bool liesIn (juce::Rectangle<float> area, juce::Point<float> p)
{
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}

/** A record that holds only the value in the given field. */
PresetManager::Preset recordWithValue (PresetManager::PresetField field,
                                       const PresetManager::PresetFieldValue& v)
{
    // A value whose type does not fit the field leaves that field empty or at its default, so a
    // mismatch gives a blank record and no exception.
    PresetManager::Preset record;
    const auto* text = std::get_if<juce::String> (&v);

    switch (field)
    {
    case PresetManager::PresetField::name:
        record.name = text != nullptr ? *text : juce::String();
        break;
    case PresetManager::PresetField::category:
        record.category = text != nullptr ? *text : juce::String();
        break;
    case PresetManager::PresetField::creator:
        record.creator = text != nullptr ? *text : juce::String();
        break;
    case PresetManager::PresetField::tags:
        if (const auto* tags = std::get_if<juce::StringArray> (&v))
            record.tags = *tags;
        break;
    case PresetManager::PresetField::id:
        if (const auto* id = std::get_if<juce::Uuid> (&v))
            record.id = *id;
        break;
    case PresetManager::PresetField::any:
    default:
        break;
    }

    return record;
}
} // namespace

//==================================================================================================================
PresetComboBase::PresetComboBase (PresetManager& presets) : presetManager (presets)
{
    // Registering comes before reading the current preset, so that a change between the two steps
    // is still reported.
    listening = presetManager.addListener (this);
    currentPreset = presetManager.getCurrentPreset();
    setRepaintsOnMouseActivity (true);
}

PresetComboBase::~PresetComboBase()
{
    // Listening ends before the members are destroyed, so that no notification reaches a
    // half-destroyed selector.
    listening.reset();
}

void PresetComboBase::currentPresetChanged (const std::optional<Preset>& preset)
{
    if (!onMessageThread())
    {
        // The preset is captured by value, because the reference may not outlive this call.
        postToMessageThread (self,
                             [preset] (PresetComboBase& combo) { combo.currentPresetChanged (preset); });
        return;
    }

    currentPreset = preset;
    repaint();
}

// The bar shows nothing from the list, so a change to it needs no work here.
void PresetComboBase::presetListChanged() {}

juce::String PresetComboBase::getDisplayText() const
{
    return currentPreset.has_value() ? currentPreset->name.toLowerCase() : juce::String ("No Preset");
}

void PresetComboBase::resized()
{
    // A bar 200 wide has its text area from 45 to 155. At 90 or less the area is empty and clicks
    // do nothing. The same numbers appear in paint and must change together.
    textArea =
        juce::Rectangle<int> (45, 0, juce::jmax (getWidth() - 90, 0), juce::jmax (getHeight(), 0)).toFloat();
}

void PresetComboBase::mouseMove (const juce::MouseEvent& e)
{
    // Moving out of the text area inside the bar keeps the hover; leaving the bar ends it.
    if (liesIn (textArea, e.position))
        hover = true;

    repaint();
}

void PresetComboBase::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PresetComboBase::mouseDown (const juce::MouseEvent& e)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (liesIn (textArea, e.position) && onClick)
        onClick();
}

void PresetComboBase::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (0, 0, w, h);

    const auto outline = findColour (outlineColourId, true);
    g.setColour (outline);
    g.drawRect (
        juce::Rectangle<float> (0.5f, 0.5f, (float)juce::jmax (w - 1, 0), (float)juce::jmax (h - 1, 0)),
        1.0f);

    auto textColour = outline;

    // Pressing and hovering add up: a press darkens the colour first, and the hover then brightens
    // the result.
    if (isMouseButtonDown())
        textColour = textColour.darker (0.5f);

    if (hover)
        textColour = textColour.brighter (0.5f);

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (getDisplayText(), juce::Rectangle<int> (45, 0, juce::jmax (w - 90, 0), juce::jmax (h, 0)),
                justification, true);
}

//==================================================================================================================
PresetWindowBase::PresetWindowBase (PresetManager& presets, juce::Rectangle<int> listArea_,
                                    std::vector<PresetField> columns_,
                                    std::vector<PresetFilter> pinnedValues_)
    : listArea (listArea_), presetManager (presets), columns (std::move (columns_)),
      pinnedValues (std::move (pinnedValues_))
{
    // A notification that comes before the first resized finds no lists and does nothing.
    listening = presetManager.addListener (this);
}

PresetWindowBase::~PresetWindowBase()
{
    // Listening stops before the lists go, so that a late notification cannot try to refill them.
    listening.reset();
    lists.clear();
}

ListComponentBase* PresetWindowBase::getList (int column) const
{
    // An index that is negative or past the end gives null, as does any index before the lists are
    // made.
    return juce::isPositiveAndBelow (column, (int)lists.size()) ? lists[(size_t)column].get() : nullptr;
}

int PresetWindowBase::getColumnWidth (int column, int numColumns)
{
    // Integer division can leave spare pixels at the right: a width of 100 gives 33 and 66 for two
    // columns.
    if (numColumns == 2)
        return column == 0 ? listArea.getWidth() / 3 : (2 * listArea.getWidth()) / 3;

    return numColumns > 0 ? listArea.getWidth() / numColumns : 0;
}

std::unique_ptr<ListComponentBase> PresetWindowBase::createListComponent (PresetManager& presets,
                                                                          PresetField field)
{
    return std::make_unique<ListComponentBase> (presets, field);
}

void PresetWindowBase::resized()
{
    // The old lists are deleted along with their selections, so after a resize the selection comes
    // from the current preset, if there is one.
    lists.clear();

    for (const auto field : columns)
    {
        lists.push_back (createListComponent (presetManager, field));
        addAndMakeVisible (*lists.back());
    }

    static_cast<PresetManager::Listener*> (this)->presetListChanged();

    auto x = listArea.getX();
    auto remaining = listArea.getWidth();
    const auto numLists = (int)lists.size();

    for (int i = 0; i < numLists; ++i)
    {
        // The cap keeps the columns inside the list area even if an overriding getColumnWidth asks
        // for more than is left.
        const auto w = juce::jmin (remaining, getColumnWidth (i, numLists));
        lists[(size_t)i]->setBounds (x, listArea.getY(), w, listArea.getHeight());
        remaining -= w;
        x += w;
    }
}

void PresetWindowBase::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted first, because an event passed on from another component carries
    // that component's coordinates.
    if (!liesIn (listArea.toFloat(), e.getEventRelativeTo (this).position))
        setVisible (false);
}

void PresetWindowBase::paint (juce::Graphics& g)
{
    g.setColour (findColour (backgroundColourId, true));
    g.fillRect (getLocalBounds());
    g.setColour (findColour (panelColourId, true));
    g.fillRect (listArea);
    g.setColour (findColour (outlineColourId, true));
    g.drawRect (listArea.toFloat(), 1.0f);
}

void PresetWindowBase::currentPresetChanged (const std::optional<Preset>&)
{
    // The preset passed in is ignored: the refill asks the manager for the current one, which also
    // holds if the call is posted and runs later.
    static_cast<PresetManager::Listener*> (this)->presetListChanged();
}

std::vector<PresetManager::PresetFilter> PresetWindowBase::filtersOf (size_t column)
{
    std::vector<PresetFilter> filters;

    // A column without a selection adds no filter. For column 2, with a choice in column 0 but
    // none in column 1, the result is one filter.
    for (size_t j = 0; j < column && j < lists.size(); ++j)
        if (const auto chosen = lists[j]->getSelected())
            filters.push_back ({columns[j], chosen->getField (columns[j])});

    return filters;
}

void PresetWindowBase::presetListChanged()
{
    if (!onMessageThread())
    {
        postToMessageThread (self, [] (PresetWindowBase& browser) { browser.presetListChanged(); });
        return;
    }

    const auto current = presetManager.getCurrentPreset();
    bool emptyTheRest = false;

    // The order matters: filtersOf reads the selections that this same pass has just set in the
    // earlier columns.
    for (size_t i = 0; i < lists.size() && i < columns.size(); ++i)
    {
        auto& list = *lists[i];

        if (emptyTheRest)
        {
            list.setPresets ({});
            continue;
        }

        // The old selection is read before setPresets replaces the rows, and it counts only when
        // there is no current preset.
        const auto toSelect = current.has_value() ? current : list.getSelected();
        auto entries = presetManager.getFieldValues (columns[i], filtersOf (i));

        for (const auto& pinned : pinnedValues)
        {
            if (pinned.field != columns[i])
                continue;

            // A pinned value that a preset already carries is not added again, so it does not
            // appear twice.
            const bool offered = std::any_of (entries.begin(), entries.end(),
                                              [&pinned] (const Preset& p)
                                              { return p.getField (pinned.field) == pinned.value; });

            if (!offered)
                entries.push_back (recordWithValue (pinned.field, pinned.value));
        }

        list.setPresets (entries);

        if (toSelect.has_value())
            list.setSelected (*toSelect);

        // Without a selection here there is nothing to narrow the later columns by, so they are
        // emptied.
        if (!list.getSelected().has_value())
            emptyTheRest = true;
    }
}

void PresetWindowBase::entryChosen (Preset preset, PresetField field)
{
    size_t chosen = 0;

    // Fields are compared as bits, so the first column that shares a bit with the clicked field is
    // taken.
    while (chosen < columns.size() && ((int)columns[chosen] & (int)field) == 0)
        ++chosen;

    if (chosen >= columns.size() || chosen >= lists.size())
        return;

    lists[chosen]->setSelected (preset);

    if (field == PresetField::name)
    {
        // The manager tells its listeners, this browser among them, which refill the lists (deleting the row
        // that was clicked) before the call returns.
        presetManager.loadPreset (preset);
        return;
    }

    auto c = chosen;

    // If the list did not accept the selection, this column and those after it are emptied.
    if (!lists[c]->getSelected().has_value())
    {
        for (auto k = c; k < lists.size(); ++k)
            lists[k]->setPresets ({});

        return;
    }

    const auto current = presetManager.getCurrentPreset();

    // Each round refills the column after c and moves on. With three columns and a click in the
    // first, column 1 is filtered by column 0, then column 2 by both, and the third round ends at
    // the last column.
    for (;;)
    {
        // Without a current preset the selection passes from column to column, so a column that
        // ends up with none empties the ones after it.
        const auto carried = current.has_value() ? current : lists[c]->getSelected();

        if (!carried.has_value())
        {
            for (auto k = c + 1; k < lists.size(); ++k)
                lists[k]->setPresets ({});

            return;
        }

        if (c + 1 >= lists.size() || c + 1 >= columns.size())
            return;

        lists[c + 1]->setPresets (presetManager.getFieldValues (columns[c + 1], filtersOf (c + 1)));
        lists[c + 1]->setSelected (*carried);
        ++c;
    }
}
} // namespace quendrix
