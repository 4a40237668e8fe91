#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>

namespace marvex
{

// Paths stay std::filesystem::path below the windows and become QString only
// where a window shows or takes one. Both ways go through the bytes of the
// file system, as Qt's own file classes name a file, so a name a dialog
// returns is the file Qt would open.
inline std::filesystem::path ToFsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString FromFsPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace marvex
