#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace marvex
{
namespace
{

const QString kSection = QStringLiteral("Recent File List");
constexpr qsizetype kMenuTextLength = 48;

} // namespace

void CRecentFileList::ReadList(QSettings& settings)
{
    m_files.clear();
    settings.beginGroup(kSection);
    for (int i = 1; i <= m_nSize; ++i)
    {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && !m_files.contains(path))
            m_files << path;
    }
    settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) const
{
    settings.remove(kSection);
    settings.beginGroup(kSection);
    for (int i = 0; i < GetSize(); ++i)
        settings.setValue(QStringLiteral("File%1").arg(i + 1), m_files[i]);
    settings.endGroup();
}

void CRecentFileList::Add(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    m_files.removeAll(full);
    m_files.prepend(full);
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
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
        const qsizetype head = std::max<qsizetype>(3, kMenuTextLength - name.size() - 4);
        path = path.left(head) + QStringLiteral("…/") + name;
    }
    path.replace(u'&', QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(path);
}

} // namespace marvex
