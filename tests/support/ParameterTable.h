#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

/** Every parameter of the plug-in in the order a host lists them, with what the tests and the benchmark do
    with it: its role (how automation moves it) and its value in the heavy setting of the benchmark (every
    section on and at its most expensive; NaN where the setting leaves the parameter as it is). The one list
    that the host tests and the benchmark both read. */
namespace parameter_table
{
enum class Role
{
    switchParameter, // on or off: power switches, the host bypass, the safety limiter, solo
    choice,          // one of a few choices, stepped through
    continuous       // a range, swept
};

struct Entry
{
    const char* id;
    Role role;
    float heavy;
};

namespace detail
{
constexpr float leave = std::numeric_limits<float>::quiet_NaN();
} // namespace detail

inline constexpr Entry parameters[] = {
    {"power", Role::switchParameter, 1.0f},
    {"host_bypass", Role::switchParameter, 0.0f},
    {"input_gain", Role::continuous, detail::leave},
    {"output_gain", Role::continuous, detail::leave},
    {"mix", Role::continuous, detail::leave},
    {"safety_limiter", Role::switchParameter, detail::leave},
    {"control_power", Role::switchParameter, 1.0f},
    {"control_gain", Role::continuous, detail::leave},
    {"control_locut", Role::continuous, detail::leave},
    {"control_hicut", Role::continuous, detail::leave},
    {"control_drive", Role::continuous, 100.0f},
    {"control_drive_type", Role::choice, detail::leave},
    {"control_mix", Role::continuous, detail::leave},
    {"control_chop", Role::continuous, detail::leave},
    {"control_release", Role::continuous, detail::leave},
    {"thicken_power", Role::switchParameter, 1.0f},
    {"thicken_gain", Role::continuous, detail::leave},
    {"thicken_spread", Role::continuous, detail::leave},
    {"thicken_diffuse", Role::continuous, detail::leave},
    {"thicken_tone", Role::continuous, detail::leave},
    {"thicken_width", Role::continuous, detail::leave},
    {"thicken_solo", Role::switchParameter, detail::leave},
    {"flavour_power", Role::switchParameter, 1.0f},
    {"flavour_gain", Role::continuous, detail::leave},
    {"flavour_reverb_tail", Role::choice, 9.0f},
    {"flavour_detune", Role::continuous, detail::leave},
    {"flavour_delay_repeats", Role::continuous, 90.0f},
    {"flavour_delay_repeats_type", Role::choice, detail::leave},
    {"flavour_delay_blend", Role::continuous, 100.0f},
    {"flavour_tilt", Role::continuous, detail::leave},
    {"flavour_duck", Role::continuous, detail::leave},
};

inline constexpr std::size_t numParameters = std::size (parameters);

inline bool hasHeavyValue (const Entry& e)
{
    return !std::isnan (e.heavy);
}
} // namespace parameter_table
