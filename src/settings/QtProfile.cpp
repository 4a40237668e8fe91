#include "QtProfile.h"

namespace marvex
{
namespace
{

QString Key(std::string_view section, std::string_view entry)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
           QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

} // namespace

std::unique_ptr<QSettings> OpenProgramSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Local AppWizard-Generated Applications"),
                                       QStringLiteral("Marvex"));
}

CQtProfile::CQtProfile() : m_settings(OpenProgramSettings()) {}

std::string CQtProfile::GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view defaultValue)
{
    const QVariant value = m_settings->value(Key(section, entry));
    if (!value.isValid())
        return std::string(defaultValue);
    return value.toString().toStdString();
}

int CQtProfile::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue)
{
    bool ok = false;
    const int value = m_settings->value(Key(section, entry)).toInt(&ok);
    return ok ? value : defaultValue;
}

bool CQtProfile::WriteProfileString(std::string_view section, std::string_view entry,
                                    std::string_view value)
{
    m_settings->setValue(Key(section, entry),
                         QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    return true;
}

bool CQtProfile::WriteProfileInt(std::string_view section, std::string_view entry, int value)
{
    m_settings->setValue(Key(section, entry), value);
    return true;
}

} // namespace marvex
