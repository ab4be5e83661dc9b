#pragma once

#include <string>
#include <string_view>

// The names that identify the product. This is the only place where they are spelled.
namespace quendrix::product
{
/** Whether an address may be handed to the default browser: it starts with "https://", has something after
    that and holds no quote, dollar sign, backtick, backslash, space or control character (on Linux JUCE
    hands the address to a shell). */
constexpr bool isSafeHomePageAddress (std::string_view address)
{
    constexpr std::string_view scheme = "https://";

    if (address.size() <= scheme.size() || address.substr (0, scheme.size()) != scheme)
        return false;

    for (const char c : address)
        if (c == '"' || c == '\'' || c == '$' || c == '`' || c == '\\' || c == ' ' ||
            static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
            return false;

    return true;
}

/** The maker's home page, which the editor's company logo opens; fixed at compile time, never read from the
    state. */
constexpr std::string_view homePage = "https://vemblor.example";
static_assert (isSafeHomePageAddress (homePage), "the home page must be a plain https address");

const std::string companyName = "Vemblor";
const std::string productName = "Tarvolen";
const std::string homePageAddress{homePage};
const std::string defaultPresetName = "Default Preset";
const std::string presetExtension = ".vmbl";
const std::string stateTag = productName + "_state";
const std::string scalePropertyKey = "scale_fac_id";
} // namespace quendrix::product
