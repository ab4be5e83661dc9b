#pragma once

// Where the editor's widgets sit, in design pixels of the 832 x 504 main component. The background is drawn
// around these rectangles (each section's panel holds all of its widgets and crosses none of them), and the
// tests of the artwork check it against them.

namespace tarvolen::resources::layout
{
constexpr int designWidth = 832;
constexpr int designHeight = 504;

/** The background is drawn at twice the design size, so it stays sharp up to a scale of 2. */
constexpr int backgroundScale = 2;

enum class Area
{
    header,
    control,
    thicken,
    flavour,
    output
};

struct Box
{
    const char* name;
    Area area;
    int x, y, width, height;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
};

/** Every widget of the main component except the three overlays that cover it whole (the preset browser, the
    save panel and the bypass overlay). */
constexpr Box widgets[] = {
    // Header.
    {"plug-in logo", Area::header, 47, 21, 107, 28},
    {"company logo", Area::header, 721, 31, 60, 12},
    {"power switch", Area::header, 13, 18, 24, 35},
    {"preset selector", Area::header, 213, 29, 400, 20},
    {"previous-preset button", Area::header, 219, 26, 19, 19},
    {"next-preset button", Area::header, 246, 26, 19, 19},
    {"save button", Area::header, 563, 26, 19, 19},
    {"default-preset button", Area::header, 589, 26, 19, 19},

    // Control.
    {"control title", Area::control, 130, 120, 76, 26},
    {"control power switch", Area::control, 71, 127, 17, 17},
    {"control gain slider", Area::control, 42, 150, 15, 284},
    {"control gain label", Area::control, 20, 434, 60, 16},
    {"lo cut knob", Area::control, 118, 168, 42, 42},
    {"lo cut label", Area::control, 109, 214, 60, 16},
    {"hi cut knob", Area::control, 185, 168, 42, 42},
    {"hi cut label", Area::control, 176, 214, 60, 16},
    {"drive knob", Area::control, 118, 261, 42, 42},
    {"drive label", Area::control, 109, 307, 60, 16},
    {"mix knob", Area::control, 185, 261, 42, 42},
    {"mix label", Area::control, 176, 307, 60, 16},
    {"chop knob", Area::control, 118, 354, 42, 42},
    {"chop label", Area::control, 109, 400, 60, 16},
    {"release knob", Area::control, 185, 354, 42, 42},
    {"release label", Area::control, 176, 400, 60, 16},
    {"drive-type selector", Area::control, 164, 264, 17, 37},
    {"control gain-reduction light", Area::control, 157, 351, 6, 6},
    {"control meter left", Area::control, 38, 154, 3, 267},
    {"control meter right", Area::control, 58, 154, 3, 267},

    // Thicken.
    {"thicken title", Area::thicken, 376, 120, 76, 26},
    {"thicken power switch", Area::thicken, 314, 127, 17, 17},
    {"thicken gain slider", Area::thicken, 288, 150, 15, 284},
    {"thicken gain label", Area::thicken, 266, 434, 60, 16},
    {"spread knob", Area::thicken, 364, 168, 42, 42},
    {"spread label", Area::thicken, 355, 214, 60, 16},
    {"diffuse knob", Area::thicken, 431, 168, 42, 42},
    {"diffuse label", Area::thicken, 422, 214, 60, 16},
    {"darken knob", Area::thicken, 364, 261, 42, 42},
    {"darken label", Area::thicken, 355, 307, 60, 16},
    {"width knob", Area::thicken, 431, 261, 42, 42},
    {"width label", Area::thicken, 422, 307, 60, 16},
    {"solo switch", Area::thicken, 409, 378, 17, 17},
    {"solo caption", Area::thicken, 397, 399, 41, 14},
    {"thicken meter left", Area::thicken, 284, 154, 3, 267},
    {"thicken meter right", Area::thicken, 304, 154, 3, 267},

    // Flavour.
    {"flavour title", Area::flavour, 620, 120, 76, 26},
    {"flavour power switch", Area::flavour, 560, 127, 17, 17},
    {"flavour gain slider", Area::flavour, 532, 150, 15, 284},
    {"flavour gain label", Area::flavour, 510, 434, 60, 16},
    {"tail knob", Area::flavour, 609, 168, 42, 42},
    {"tail label", Area::flavour, 600, 214, 60, 16},
    {"detune blend knob", Area::flavour, 676, 168, 42, 42},
    {"detune blend label", Area::flavour, 667, 214, 60, 16},
    {"repeats knob", Area::flavour, 609, 261, 42, 42},
    {"repeats label", Area::flavour, 600, 307, 60, 16},
    {"delay blend knob", Area::flavour, 676, 261, 42, 42},
    {"delay blend label", Area::flavour, 667, 307, 60, 16},
    {"tilt knob", Area::flavour, 609, 354, 42, 42},
    {"tilt label", Area::flavour, 605, 400, 50, 16},
    {"duck knob", Area::flavour, 676, 354, 42, 42},
    {"duck label", Area::flavour, 672, 400, 50, 16},
    {"delay-type selector", Area::flavour, 654, 264, 17, 37},
    {"flavour gain-reduction light", Area::flavour, 714, 351, 6, 6},
    {"flavour meter left", Area::flavour, 528, 154, 3, 267},
    {"flavour meter right", Area::flavour, 548, 154, 3, 267},

    // Output column.
    {"output gain slider", Area::output, 778, 150, 15, 284},
    {"output gain label", Area::output, 756, 434, 60, 16},
    {"output meter left", Area::output, 774, 154, 3, 267},
    {"output meter right", Area::output, 794, 154, 3, 267},
    {"limiter switch", Area::output, 779, 135, 12, 11},
};

/** The section dividers that the main component paints: two lines 156 x 1 in each section. */
constexpr Box dividers[] = {
    {"control divider 1", Area::control, 90, 243, 156, 1},
    {"control divider 2", Area::control, 90, 336, 156, 1},
    {"thicken divider 1", Area::thicken, 335, 243, 156, 1},
    {"thicken divider 2", Area::thicken, 335, 336, 156, 1},
    {"flavour divider 1", Area::flavour, 580, 243, 156, 1},
    {"flavour divider 2", Area::flavour, 580, 336, 156, 1},
};
} // namespace tarvolen::resources::layout
