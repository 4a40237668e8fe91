#pragma once

#include "exchange/Points.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace marvex
{

// What the user chose for an export or import of points.
struct PointsChoice
{
    QString path;
    PointFormat format = PointFormat::Csv; // export only
    QString crs;
    bool axesAsStored = false;
    QString layer;         // import only; empty: every layer with points
    QString columns;       // import of CSV: the roles of the columns; empty detects them
    QString sourceCrs;     // import only: what the file is in, over its own; empty: its own
    QString encoding;      // import of CSV: cp866, cp1251, utf-8 or utf-16; empty detects it
    char separator = ','; // CSV export only
    double textHeight = 1.0;  // DXF export: label height in drawing metres
    bool heightLabels = true; // DXF export: H as a label of its own
};

// The file, format, coordinate system and axes of "Файл > Экспорт..." and
// "Файл > Импорт...". The file is typed or chosen with Обзор, whose filter
// chooses the format.
class CPointsDlg final : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        Export,
        Import,
    };
    CPointsDlg(Mode mode, const PointsChoice& initial, QWidget* parent = nullptr);

    // The fields a message may send the user to.
    enum class Field
    {
        SourceCrs,
        Crs,
        Axes,
        Encoding,
        Columns,
        TextHeight,
    };
    // The field's label as the dialog shows it, with its mnemonic.
    static QString FieldLabel(Mode mode, Field field);
    // How a message names the field: its label without the mnemonic, in
    // quotes, e.g. поле «Система файла».
    static QString FieldName(Mode mode, Field field);

    PointsChoice Choice() const;

    // OK: a coordinate system that cannot be used keeps the dialog open and
    // says why beside its field.
    void accept() override;

    // The save dialog's filters, one per format, in the order of PointFormat.
    static QStringList ExportFilters();
    static QString ImportFilter();

private:
    void Browse();
    void OnFormatChanged();
    void UpdateOk();
    // False, with the reason shown under the field, when its text is no
    // coordinate system the exchange takes; metres: one of lengths, as the
    // table's X and Y are, is needed.
    bool CheckCrsField(QLineEdit* field, QLabel* error, bool metres);
    static void ClearCrsError(QLineEdit* field, QLabel* error);

    Mode m_mode;
    QLineEdit* m_pPath = nullptr;
    QComboBox* m_pFormat = nullptr;
    QLineEdit* m_pCrs = nullptr;
    QLabel* m_pCrsError = nullptr;
    QLabel* m_pCrsNote = nullptr;
    QCheckBox* m_pAxes = nullptr;
    QComboBox* m_pSeparator = nullptr;
    QDoubleSpinBox* m_pTextHeight = nullptr;
    QCheckBox* m_pHeightLabels = nullptr;
    QLineEdit* m_pLayer = nullptr;
    QLineEdit* m_pColumns = nullptr;
    QLineEdit* m_pSourceCrs = nullptr;
    QLabel* m_pSourceCrsError = nullptr;
    QComboBox* m_pEncoding = nullptr;
    QPushButton* m_pOk = nullptr;
};

} // namespace marvex
