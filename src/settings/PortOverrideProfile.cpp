/*
 * Wraps a stored profile and answers the Interface/Port entry from an optional override, passing
 * every other read and write straight to the stored profile. The override lives only in this
 * object. Writing the same port back is swallowed, and writing a different port drops the
 * override, so later reads see the stored value.
 */
#include "PortOverrideProfile.h"

#include <cstdlib>

namespace marvex
{

CPortOverrideProfile::CPortOverrideProfile(IProfile& stored, std::optional<std::string> port)
    : m_stored(stored), m_port(std::move(port))
{
    // An empty override string counts as no override, the same rule PortFromEnvironment applies.
    if (m_port && m_port->empty())
        m_port.reset();
}

std::optional<std::string> CPortOverrideProfile::PortFromEnvironment()
{
    const char* port = std::getenv("MARVEX_PORT");
    if (!port || !*port)
        return std::nullopt;
    return std::string(port);
}

bool CPortOverrideProfile::IsPortEntry(std::string_view section, std::string_view entry)
{
    // Section and entry names must match exactly, case included.
    return section == "Interface" && entry == "Port";
}

std::string CPortOverrideProfile::GetProfileString(std::string_view section,
                                                   std::string_view entry,
                                                   std::string_view defaultValue)
{
    // Without an override, the Port entry is read from the stored profile like any other.
    if (m_port && IsPortEntry(section, entry))
        return *m_port;
    return m_stored.GetProfileString(section, entry, defaultValue);
}

int CPortOverrideProfile::GetProfileInt(std::string_view section, std::string_view entry,
                                        int defaultValue)
{
    // The port is a string entry, so integer reads and writes always go straight through.
    return m_stored.GetProfileInt(section, entry, defaultValue);
}

bool CPortOverrideProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                              std::string_view value)
{
    if (m_port && IsPortEntry(section, entry))
    {
        // The settings are saved whole; an unchanged port is still the override.
        if (value == *m_port)
            return true;
        // From here on the new port is stored, and reads of Port come from the stored profile.
        m_port.reset();
    }
    return m_stored.WriteProfileString(section, entry, value);
}

bool CPortOverrideProfile::WriteProfileInt(std::string_view section, std::string_view entry,
                                           int value)
{
    return m_stored.WriteProfileInt(section, entry, value);
}

} // namespace marvex
