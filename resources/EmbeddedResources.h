#pragma once

#include <cstddef>

namespace tarvolen::resources
{
/** "Default Preset.vmbl": generated at build time from the parameter records' defaults. Its size is the
    generated file's real size; it is 0 in the generator itself, which runs before the preset exists. */
extern const unsigned char defaultPreset[];
extern const std::size_t defaultPresetSize;
} // namespace tarvolen::resources
