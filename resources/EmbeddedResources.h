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
} // namespace tarvolen::resources
