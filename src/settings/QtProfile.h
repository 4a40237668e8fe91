#pragma once

#include "instrument/Profile.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace marvex
{

// The program's settings file, shared by the desktop program and marvex-cli:
// the link settings ("Interface") and the window layout live in it together.
// It is $XDG_CONFIG_HOME/Marvex/Marvex.conf; a file left at the old place is
// moved there on first use.
std::unique_ptr<QSettings> OpenProgramSettings();

// The settings file this run uses.
QString ProgramSettingsPath();

// The line that tells of the move from the old place (done, or failed and the
// old file kept in use); empty when there was nothing to move or it has been
// taken already. Given once per process.
QString TakeSettingsMoveNotice();

// Where the settings file is found under a config folder, and what was done to
// get it there.
struct SettingsLocation
{
    QString path;   // the file to use
    QString notice; // the line for the user; empty when nothing happened
};

// Moves configHome's file of the old name to the new place when only the old
// one exists. Never replaces a file; a move that fails leaves the old file in
// use. The old folder goes when the move leaves it empty.
SettingsLocation LocateSettings(const QString& configHome);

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
