/*
 * Reads and writes the command line's settings through one QSettings member, so values the desktop
 * program stored are seen here too. Sections and entries come as string views, as IProfile passes
 * them.
 */
#pragma once

#include "instrument/FileManagerUi.h"

#include <QSettings>

namespace marvex
{

// The stored settings shared with the desktop program, through QSettings.
class CQtProfile final : public IProfile
{
public:
    CQtProfile();

    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) override;
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) override;
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) override;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) override;

private:
    QSettings m_settings;
};

} // namespace marvex
