#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The plug-in's state as a host holds it (a VST 2.4 chunk, a VST3 component state): the current preset's
   tree, then the parameter tree, each in the framework's binary tree form, then whatever the format's wrapper
   adds. Just enough of that form to read and set a number on the parameter tree's root, such as the editor's
    stored scale ("scale_fac_id"), without JUCE. */
namespace tarvolen::xhost::plugin_state
{
/** The editor's stored scale; nothing when the state holds none (or is not the plug-in's). */
std::optional<double> storedScale (const std::vector<std::uint8_t>& state);

/** The state with the editor's stored scale set to the value; nothing when the state cannot be read. */
std::optional<std::vector<std::uint8_t>> withStoredScale (const std::vector<std::uint8_t>& state,
                                                          double scale);

/** A number property of the parameter tree's root: nothing when it is missing or not a number. */
std::optional<double> rootNumber (const std::vector<std::uint8_t>& state, const std::string& name);

/** The state with a number property of the parameter tree's root set (added when missing). */
std::optional<std::vector<std::uint8_t>> withRootNumber (const std::vector<std::uint8_t>& state,
                                                         const std::string& name, double value);
} // namespace tarvolen::xhost::plugin_state
