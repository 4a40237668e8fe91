#pragma once

#include <QString>
#include <QStringList>

namespace marvex
{

// How many recently used files the menu lists.
constexpr int kRecentFileCount = 4;

// The recently used files, newest first, as the menu lists them.
class CRecentFileList
{
public:
    explicit CRecentFileList(int size = kRecentFileCount) : m_nSize(size) {}

    // The list as the settings kept it: the first size, without repeats.
    void SetFiles(const QStringList& files);
    const QStringList& Files() const { return m_files; }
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
