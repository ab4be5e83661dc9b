#pragma once

#include <string>

// The names that identify the product. This is the only place where they are spelled.
namespace quendrix::product
{
const std::string companyName = "Vemblor";
const std::string productName = "Tarvolen";
const std::string homePageAddress = "https://vemblor.example";
const std::string defaultPresetName = "Default Preset";
const std::string presetExtension = ".vmbl";
const std::string stateTag = productName + "_state";
const std::string scalePropertyKey = "scale_fac_id";
} // namespace quendrix::product
