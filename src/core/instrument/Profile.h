/*
 * An interface to stored application settings, addressed by section and entry name. There are
 * string and integer reads that each take a default value, and string and integer writes that
 * report success as a bool.
 */
#pragma once

#include <string>
#include <string_view>

namespace marvex
{

// The application's stored settings: values by section and name.
class IProfile
{
public:
    virtual ~IProfile() = default;
    virtual std::string GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view defaultValue) = 0;
    virtual int GetProfileInt(std::string_view section, std::string_view entry,
                              int defaultValue) = 0;
    virtual bool WriteProfileString(std::string_view section, std::string_view entry,
                                    std::string_view value) = 0;
    virtual bool WriteProfileInt(std::string_view section, std::string_view entry, int value) = 0;
};

} // namespace marvex
