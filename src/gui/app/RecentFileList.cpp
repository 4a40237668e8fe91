/*
 * Keeps a newest-first list of at most m_nSize distinct paths and formats each one as a numbered,
 * shortened menu entry.
 */
#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>

namespace marvex
{
namespace
{

constexpr qsizetype kMenuTextLength = 48;

} // namespace

void CRecentFileList::SetFiles(const QStringList& files)
{
    m_files.clear();
    // The given order is kept; empty paths and repeats are skipped, and paths are stored as given,
    // not made absolute.
    for (const QString& path : files)
        if (!path.isEmpty() && !m_files.contains(path) && m_files.size() < m_nSize)
            m_files << path;
}

void CRecentFileList::Add(const QString& path)
{
    // Made absolute so that one file reached by two relative names is listed once.
    const QString full = QFileInfo(path).absoluteFilePath();
    m_files.removeAll(full);
    m_files.prepend(full);
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < GetSize())
        m_files.removeAt(index);
}

QString CRecentFileList::MenuText(int index) const
{
    QString path = QDir::toNativeSeparators(m_files[index]);
    const QString home = QDir::homePath();
    if (path.startsWith(home + u'/'))
        path = u'~' + path.mid(home.size());
    if (path.size() > kMenuTextLength)
    {
        // Keep the file name whole and as much of the start as fits.
        const QString name = QFileInfo(path).fileName();
        // A 60-character path with a 10-character name keeps 48 - 10 - 4 = 34 characters, then
        // "…/" and the name. At least 3 are kept for very long names.
        const qsizetype head = std::max<qsizetype>(3, kMenuTextLength - name.size() - 4);
        path = path.left(head) + QStringLiteral("…/") + name;
    }
    // Doubled so the menu shows a literal '&'; the leading "&N" makes the digit the shortcut.
    path.replace(u'&', QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}

} // namespace marvex
