#pragma once

#include "instrument/Profile.h"

#include <QSettings>

#include <memory>

namespace marvex
{

// The program's settings file, shared by the desktop program and marvex-cli:
// the link settings ("Interface") and the window layout live in it together.
std::unique_ptr<QSettings> OpenProgramSettings();

// The stored settings as the file manager reads and writes them.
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
    // Where the settings are kept, for telling the user.
    QString FileName() const { return m_settings->fileName(); }

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace marvex
