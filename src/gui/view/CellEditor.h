#pragma once

#include <QLineEdit>
#include <QValidator>

namespace marvex
{

class CTableView;
struct GridColumnDef;

// The in-place editor over the current cell: Enter saves, Escape and any
// loss of focus discard, and length cells take only the characters of a
// number.
class CCellEditor : public QLineEdit
{
    Q_OBJECT

public:
    CCellEditor(CTableView* view, const GridColumnDef& column, char16_t decimalSeparator,
                unsigned serial);

    const GridColumnDef& Column() const { return m_column; }
    unsigned Serial() const { return m_nSerial; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Holds pasted text to the characters that may be typed.
    class CCharValidator final : public QValidator
    {
    public:
        explicit CCharValidator(CCellEditor& editor) : QValidator(&editor), m_editor(editor) {}
        State validate(QString& input, int& pos) const override;

    private:
        const CCellEditor& m_editor;
    };

    bool FilterChar(char16_t ch) const;

    CTableView* m_pView;
    const GridColumnDef& m_column;
    char16_t m_chDecimal;
    unsigned m_nSerial;
};

} // namespace marvex
