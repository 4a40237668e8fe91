#pragma once

#include <QTranslator>

class QCoreApplication;

namespace marvex
{

// Qt's own words (the file dialog, printing, the buttons of a message box,
// "Показать подробности...") in Russian, whatever the user's locale: the
// program speaks nothing else, and a dialog of Qt in another language would
// be the one odd window. Qt's Russian catalogue (qtbase_ru.qm) comes from the
// system; a few words it lacks are filled in here.
class CQtLanguage
{
public:
    // Installs both into app. Without Qt's catalogue (the system's
    // qt6-translations-l10n) Qt's words stay English, but for those filled
    // in here.
    void Install(QCoreApplication& app);

private:
    // Answers only the words the catalogue lacks, and only when asked
    // after it: a catalogue that has them is heard first.
    class CGaps final : public QTranslator
    {
    public:
        QString translate(const char* context, const char* sourceText, const char* disambiguation,
                          int n) const override;
        bool isEmpty() const override { return false; }
    };

    CGaps m_gaps;
    QTranslator m_catalogue;
};

} // namespace marvex
