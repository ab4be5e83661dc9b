#pragma once

/** The colour IDs of every widget of the editor, framework and skin alike, in one place.

    Each widget class re-exports its own IDs as enumerators under its own names (ScrollbarBase::thumbColourId
    and so on); the look-and-feels, which fill in colours for widgets that may be built on top of them later,
    read the values from here. The values are fixed 32-bit numbers chosen apart from JUCE's own 0x10xxxxx
    numbering; those above 0x7FFFFFFF are stored as the negative int with the same bits, as JUCE's colour IDs
    are ints. */
namespace quendrix::colour_ids
{
constexpr int id (unsigned int bits) noexcept
{
    return static_cast<int> (bits);
}

//==================================================================================================================
// Framework widgets. The framework look-and-feel gives each a default.
struct ScrollbarBase
{
    static constexpr int thumbColourId = id (0x74BD3750u);
};

struct VerticalSliderBase
{
    static constexpr int trackColourId = id (0x2F8AE6B7u);
    static constexpr int fillColourId = id (0xF564F344u);
};

struct HorizontalSliderBase
{
    static constexpr int trackColourId = id (0xACF87A8Du);
    static constexpr int fillColourId = id (0x6D98D86Au);
};

struct RotarySliderBase
{
    static constexpr int bodyColourId = id (0x2FECE9FAu);
    static constexpr int arcColourId = id (0xFEB8EFBDu);
};

struct SliderAttachedLabel
{
    static constexpr int textColourId = id (0x6A611621u);
};

struct ButtonBase
{
    static constexpr int fillColourId = id (0x410B0645u);
};

struct TextButtonBase
{
    static constexpr int fillColourId = id (0x05BC3708u);
    static constexpr int textColourId = id (0x41AA036Au);
};

struct ToggleBase
{
    static constexpr int fillColourId = id (0xD3032A81u);
};

struct TextEditorBase
{
    static constexpr int backgroundColourId = id (0xB9ADAE9Fu);
    static constexpr int outlineColourId = id (0x21E75F82u);
    static constexpr int textColourId = id (0xC6414CCEu);
    static constexpr int highlightedTextColourId = id (0x0A75097Bu);
    static constexpr int highlightColourId = id (0x618D69CCu);
    static constexpr int caretColourId = id (0x2ED28606u);
};

struct MonoMeterBase
{
    static constexpr int backgroundColourId = id (0x5D3423F4u);
    static constexpr int levelColourId = id (0xD74A2E06u);
    static constexpr int peakColourId = id (0xCC1E22DDu);
    static constexpr int clipColourId = id (0x402B5A7Au);
};

struct GainReductionMeterBase
{
    static constexpr int backgroundColourId = id (0xEE014155u);
    static constexpr int activeColourId = id (0x85C95D72u);
};

struct ResizeCorner
{
    static constexpr int fillColourId = id (0x2197AFD9u);
};

struct HelpTextComponent
{
    static constexpr int textColourId = id (0x4CDCC0FFu);
};

struct PresetWindowBase
{
    static constexpr int backgroundColourId = id (0xCAE96B23u);
    static constexpr int panelColourId = id (0xFBEFFED0u);
    static constexpr int outlineColourId = id (0x149E3B92u);
};

struct PresetComboBase
{
    static constexpr int backgroundColourId = id (0x64E7BD82u);
    static constexpr int outlineColourId = id (0x6829F428u);
};

struct BypassComponent
{
    static constexpr int backgroundColourId = id (0x839FF899u);
    static constexpr int textColourId = id (0xCE29A27Fu);
};

//==================================================================================================================
// Skin widgets. The skin look-and-feel sets most of them; the rest the editor sets per widget.
namespace skin
{
struct RotarySlider
{
    static constexpr int knobColourId = id (0x709A3DB6u);
};

struct VerticalSlider
{
    static constexpr int trackColourId = id (0x1A660848u);
    static constexpr int valueColourId = id (0xA0840F93u);
};

struct GainReductionMeter
{
    static constexpr int backgroundColourId = id (0x329B0C5Eu);
    static constexpr int activeColourId = id (0x8E6C1BE1u);
};

struct ThreeStateButton
{
    static constexpr int dotColourId = id (0x0A516E5Eu);
    static constexpr int selectedColourId = id (0x61620DE1u);
};

struct TextButton
{
    static constexpr int outlineColourId = id (0xB825686Fu);
    static constexpr int textColourId = id (0x0F2F3D09u);
};

struct IconButton
{
    static constexpr int iconColourId = id (0x4857C639u);
};

struct IconToggle
{
    static constexpr int iconColourId = id (0xB1896891u);
};

struct BypassToggleButton
{
    static constexpr int onColourId = id (0x3B49B123u);
    static constexpr int offColourId = id (0x35EAF28Eu);
};

struct PresetCombo
{
    static constexpr int lineColourId = id (0xCA184D51u);
    static constexpr int textColourId = id (0x4E2415B7u);
};

struct PresetWindow
{
    static constexpr int backgroundColourId = id (0xE71A013Cu);
    static constexpr int lineColourId = id (0x88C0EDF7u);
};

struct ListEntryComponent
{
    static constexpr int textColourId = id (0x32EB5EC9u);
};

struct SaveComponent
{
    static constexpr int veilColourId = id (0x645BBFBBu);
    static constexpr int panelColourId = id (0xB4F2A108u);
    static constexpr int outlineColourId = id (0xF0E06D6Au);
};

struct TextEditor
{
    static constexpr int outlineColourId = id (0x12DBCEB9u);
    static constexpr int highlightColourId = id (0xB92E4ECBu);
    static constexpr int textColourId = id (0x950D3EE7u);
    static constexpr int highlightedTextColourId = id (0x3FBBE50Cu);
    static constexpr int caretColourId = id (0x4A95EBE1u);
};
} // namespace skin
} // namespace quendrix::colour_ids
