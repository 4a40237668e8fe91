#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace marvex
{

// The recently used files, newest first, kept in the settings file under
// "Recent File List" as "File1" to "FileN".
class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4) : m_nSize(size) {}

    void ReadList(QSettings& settings);
    void WriteList(QSettings& settings) const;
    // Moves or puts the file at the top.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return static_cast<int>(m_files.size()); }
    int GetMaxSize() const { return m_nSize; }
    const QString& operator[](int index) const { return m_files[index]; }
    // "&1 name" as the menu shows it; long paths are shortened in the middle.
    QString MenuText(int index) const;

private:
    int m_nSize;
    QStringList m_files;
};

} // namespace marvex
