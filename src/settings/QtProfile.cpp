/*
 * Finds the settings file once per process, moving it from the old folder when only that one
 * exists, and opens it through QSettings for CQtProfile. LocateSettings does the file system work
 * and returns the path plus a line for the user. Process caches that result on first use, and
 * ProgramSettingsPath, TakeSettingsMoveNotice and OpenProgramSettings all read the cache. The
 * notice is handed out once, under a mutex.
 */
#include "QtProfile.h"

#include "res/SystemError.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace
{

// The folder the settings had under the old organisation name.
const char kOldFolder[] = "Local AppWizard-Generated Applications";
const char kFolder[] = "Marvex";
const char kFile[] = "Marvex.conf";

// QSettings takes a slash as a group separator, so section "Interface" with entry "Port" becomes
// key Port in group [Interface] of the INI file.
QString Key(std::string_view section, std::string_view entry)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
           QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

bool Exists(const QByteArray& path)
{
    struct stat st
    {
    };
    // A dangling link counts too: the file is not ours to replace.
    return ::lstat(path.constData(), &st) == 0;
}

// Moves without ever replacing what is at to. 0 or the errno of the failure.
int MoveNoReplace(const QByteArray& from, const QByteArray& to)
{
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of overwriting a file already at
    // the target.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag itself is not supported. Any other error, EEXIST included,
    // is final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link refuses an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    // If the old name cannot be removed, the new link is removed again so the file stays at its
    // old name only, and the unlink error is reported.
    if (::unlink(from.constData()) != 0)
    {
        const int err = errno;
        ::unlink(to.constData());
        return err;
    }
    return 0;
}

QString Quoted(const QString& path)
{
    return u'"' + path + u'"';
}

struct ProcessSettings
{
    SettingsLocation location;
    bool noticeTaken = false;
    std::mutex mutex;
};

ProcessSettings& Process()
{
    // Built on the first call only. A function-local static is initialised once even with several
    // threads, and the object is never deleted.
    static ProcessSettings* settings = [] {
        auto* s = new ProcessSettings;
        s->location = LocateSettings(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        return s;
    }();
    return *settings;
}

} // namespace

SettingsLocation LocateSettings(const QString& configHome)
{
    const QString folder = configHome + u'/' + QLatin1String(kFolder);
    const QString path = folder + u'/' + QLatin1String(kFile);
    const QString oldFolder = configHome + u'/' + QLatin1String(kOldFolder);
    const QString oldPath = oldFolder + u'/' + QLatin1String(kFile);
    const QByteArray to = QFile::encodeName(path);
    const QByteArray from = QFile::encodeName(oldPath);
    // Nothing to move: either the new file is already there and wins over any old one, or there is
    // no old file. The new path is used in both cases, with no notice.
    if (Exists(to) || !Exists(from))
        return {path, {}};

    int err = 0;
    // The new folder is made readable by its owner only, and an existing folder is accepted.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        err = errno;
    else
        err = MoveNoReplace(from, to);
    if (err == EEXIST)
        return {path, {}}; // made meanwhile by another start: that one wins
    if (err != 0)
    {
        // On any other failure the old file stays in use, and the notice names both paths and the
        // system's reason.
        const QString reason = QString::fromStdString(SystemErrorText(err));
        return {oldPath, QStringLiteral("не удалось перенести настройки из %1 в %2 (%3); "
                                        "используется прежний файл")
                             .arg(Quoted(oldPath), Quoted(path), reason)};
    }
    // Only an empty folder goes; anything else in it is someone's.
    ::rmdir(QFile::encodeName(oldFolder).constData());
    return {path, QStringLiteral("настройки перенесены из %1 в %2").arg(Quoted(oldPath),
                                                                          Quoted(path))};
}

QString ProgramSettingsPath()
{
    return Process().location.path;
}

QString TakeSettingsMoveNotice()
{
    ProcessSettings& settings = Process();
    const std::lock_guard lock(settings.mutex);
    // Only the first caller gets the notice. The flag is set even when the notice is empty.
    if (settings.noticeTaken)
        return {};
    settings.noticeTaken = true;
    return settings.location.notice;
}

std::unique_ptr<QSettings> OpenProgramSettings()
{
    // Each call opens a new QSettings object on the same file, in INI format.
    return std::make_unique<QSettings>(ProgramSettingsPath(), QSettings::IniFormat);
}

CQtProfile::CQtProfile() : m_settings(OpenProgramSettings()) {}

std::string CQtProfile::GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view defaultValue)
{
    const QVariant value = m_settings->value(Key(section, entry));
    // An absent key gives an invalid variant and so the default. A key that is present but empty
    // returns an empty string, not the default.
    if (!value.isValid())
        return std::string(defaultValue);
    return value.toString().toStdString();
}

int CQtProfile::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue)
{
    bool ok = false;
    const int value = m_settings->value(Key(section, entry)).toInt(&ok);
    // A stored value that does not convert to an int, such as "abc", also yields the default.
    return ok ? value : defaultValue;
}

bool CQtProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                    std::string_view value)
{
    m_settings->setValue(Key(section, entry),
                         QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    // The value is handed to QSettings, which writes the file later, and success is reported
    // without checking its status.
    return true;
}

bool CQtProfile::WriteProfileInt(std::string_view section, std::string_view entry, int value)
{
    m_settings->setValue(Key(section, entry), value);
    return true;
}

} // namespace marvex
