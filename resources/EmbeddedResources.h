#pragma once

#include <cstddef>

namespace tarvolen::resources
{
/** "Default Preset.vmbl": generated at build time from the parameter records' defaults. Its size is the
    generated file's real size; it is 0 in the generator itself, which runs before the preset exists. */
extern const unsigned char defaultPreset[];
extern const std::size_t defaultPresetSize;

/** "ABeeZee-Regular.ttf": the skin typeface, ABeeZee Regular (latin), converted at build time from the WOFF
   of the npm package @fontsource/abeezee. Licence: resources/fonts/ABeeZee-OFL.txt. */
extern const unsigned char ABeeZeeRegular_ttf[];
extern const std::size_t ABeeZeeRegular_ttfSize;

/** "PixelifySans-Regular.ttf": Pixelify Sans Regular (latin), from @fontsource/pixelify-sans; the editor does
    not draw with it. Licence: resources/fonts/PixelifySans-OFL.txt. */
extern const unsigned char PixelifySansRegular_ttf[];
extern const std::size_t PixelifySansRegular_ttfSize;

/** The editor's images, drawn at build time by tarvolen-artgen (resources/art): "bg.png" the backdrop at
    twice the design size (1664 x 1008), "plugin_logo.png" (212 x 36), "company_logo.png" (120 x 24) and
    "bypass_icon.png" (49 x 70), the image of the power switch. */
extern const unsigned char bg_png[];
extern const std::size_t bg_pngSize;
extern const unsigned char plugin_logo_png[];
extern const std::size_t plugin_logo_pngSize;
extern const unsigned char company_logo_png[];
extern const std::size_t company_logo_pngSize;
extern const unsigned char bypass_icon_png[];
extern const std::size_t bypass_icon_pngSize;

/** The editor's icons (resources/icons), white on transparent so that a widget can recolour them: arrows down
    (11 x 9), left and right (9 x 12), the limiter (12 x 11), the resize grip (24 x 24), reset (9 x 12) and
    paste (13 x 16). */
extern const unsigned char arrow_down_icon_svg[];
extern const std::size_t arrow_down_icon_svgSize;
extern const unsigned char arrow_left_icon_svg[];
extern const std::size_t arrow_left_icon_svgSize;
extern const unsigned char arrow_right_icon_svg[];
extern const std::size_t arrow_right_icon_svgSize;
extern const unsigned char limiter_icon_svg[];
extern const std::size_t limiter_icon_svgSize;
extern const unsigned char paste_icon_svg[];
extern const std::size_t paste_icon_svgSize;
extern const unsigned char reset_icon_svg[];
extern const std::size_t reset_icon_svgSize;
extern const unsigned char resize_icon_svg[];
extern const std::size_t resize_icon_svgSize;
} // namespace tarvolen::resources
