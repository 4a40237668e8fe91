#include "QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

namespace marvex
{
namespace
{

struct Gap
{
    const char* context;
    const char* source;
    const char16_t* russian;
};

// The type column of the file dialog names a folder through a context that
// Qt 6's own Russian catalogue does not have yet.
constexpr Gap kGaps[] = {
    {"QAbstractFileIconProvider", "Folder", u"Папка"},
    {"QAbstractFileIconProvider", "Drive", u"Диск"},
    {"QAbstractFileIconProvider", "Unknown", u"Неизвестно"},
    {"QAbstractFileIconProvider", "Shortcut", u"Ярлык"},
};

} // namespace

QString CQtLanguage::CGaps::translate(const char* context, const char* sourceText,
                                      const char* /*disambiguation*/, int /*n*/) const
{
    if (!context || !sourceText)
        return {};
    for (const Gap& gap : kGaps)
        if (std::strcmp(gap.context, context) == 0 && std::strcmp(gap.source, sourceText) == 0)
            return QString::fromUtf16(gap.russian);
    return {};
}

void CQtLanguage::Install(QCoreApplication& app)
{
    // The translator installed last is asked first.
    app.installTranslator(&m_gaps);
    if (m_catalogue.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&m_catalogue);
}

} // namespace marvex
