#pragma once

#include "instrument/Profile.h"

#include <optional>
#include <string>

namespace marvex
{

// The stored settings with the port given for this run only (MARVEX_PORT):
// the override is read in place of the stored port and never written back.
// Storing the override itself leaves the stored port as it was; storing any
// other port stores it and ends the override, since the user chose it.
class CPortOverrideProfile final : public IProfile
{
public:
    CPortOverrideProfile(IProfile& stored, std::optional<std::string> port);
    // The override from MARVEX_PORT; none when it is unset or empty.
    static std::optional<std::string> PortFromEnvironment();

    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) override;
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) override;
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) override;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) override;

    const std::optional<std::string>& Override() const { return m_port; }

private:
    static bool IsPortEntry(std::string_view section, std::string_view entry);

    IProfile& m_stored;
    std::optional<std::string> m_port;
};

} // namespace marvex
