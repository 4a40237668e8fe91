/*
 * A dialog for picking a points file and its settings, built for either export or import; the mode
 * decides which widgets exist, and the ones a mode lacks stay nullptr. Choice reads only the
 * widgets present, so anything else keeps its PointsChoice default. The kFormats table sets the
 * order of the format combo, of the save-dialog filters and of the extensions, so one index serves
 * all three. UpdateOk enables OK from the path and, for formats that need one, the coordinate
 * system. The coordinate-system text goes to GDAL only in accept; its error shows under the field
 * and clears as soon as the text changes.
 */
#include "PointsDlg.h"

#include "exchange/GdalModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace marvex
{
namespace
{

// One export format and the label that the combo and the save dialog's filter both show for it.
struct FormatEntry
{
    PointFormat format;
    const char* label;
};

// Rows are in combo order and filter order, so Choice, Browse and OnFormatChanged use a combo or
// filter index directly as an index here.
const FormatEntry kFormats[] = {
    {PointFormat::Csv, "CSV, текст через запятую"},
    {PointFormat::Dxf, "DXF, чертёж AutoCAD и других CAD"},
    {PointFormat::GeoPackage, "GeoPackage, слой точек ГИС"},
    {PointFormat::Shapefile, "ESRI Shapefile, слой точек ГИС"},
    {PointFormat::GeoJson, "GeoJSON, WGS 84"},
    {PointFormat::Kml, "KML, Google Earth, WGS 84"},
    {PointFormat::LandXml, "LandXML 1.2"},
};

// Linear search; a format missing from the table falls back to row 0, the CSV entry.
int IndexOf(PointFormat format)
{
    for (int i = 0; i < int(std::size(kFormats)); ++i)
        if (kFormats[i].format == format)
            return i;
    return 0;
}

// A wrapped hint under a field at 90% of the font size, for example 10 pt becomes 9 pt; plain
// text, so the text shows exactly as written.
QLabel* Note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

// Under a field: why its text cannot be used; hidden until then.
QLabel* FieldError(const QString& name, QWidget* parent)
{
    // The label is created empty and hidden; CheckCrsField fills and shows it, and ClearCrsError
    // hides it again.
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

// The form label with its & mnemonic; only Crs depends on the mode. A value outside the switch
// gives an empty string.
QString CPointsDlg::FieldLabel(Mode mode, Field field)
{
    switch (field)
    {
    case Field::SourceCrs: return QStringLiteral("Сис&тема файла:");
    case Field::Crs:
        return mode == Mode::Export ? QStringLiteral("&Система координат таблицы:")
                                    : QStringLiteral("&Пересчитать в систему:");
    case Field::Axes: return QStringLiteral("X и Y &без перестановки");
    case Field::Encoding: return QStringLiteral("&Кодировка CSV:");
    case Field::Columns: return QStringLiteral("Столб&цы:");
    case Field::TextHeight: return QStringLiteral("&Высота подписей DXF:");
    }
    return {};
}

// The label as messages quote it: "&Кодировка CSV:" loses the & and the colon and becomes "поле
// «Кодировка CSV»".
QString CPointsDlg::FieldName(Mode mode, Field field)
{
    QString label = FieldLabel(mode, field);
    label.remove(u'&');
    if (label.endsWith(u':'))
        label.chop(1);
    // A check box is no field.
    return (field == Field::Axes ? QStringLiteral("отметка «%1»") : QStringLiteral("поле «%1»"))
        .arg(label);
}

// Each entry reads "label (*.ext)" and they follow kFormats order, so Browse maps the chosen
// filter back to a format by its position.
QStringList CPointsDlg::ExportFilters()
{
    QStringList filters;
    for (const FormatEntry& entry : kFormats)
        filters << QString::fromUtf8(entry.label) + QStringLiteral(" (*.") +
                       QString::fromLatin1(PointFormatExtension(entry.format)) + QLatin1Char(')');
    return filters;
}

// A single filter for every readable extension, plus all files; unlike export, the chosen filter
// is never read back.
QString CPointsDlg::ImportFilter()
{
    return QStringLiteral("Точки (*.csv *.txt *.dxf *.gpkg *.shp *.geojson *.json *.kml *.xml);;"
                          "Все файлы (*)");
}

CPointsDlg::CPointsDlg(Mode mode, const PointsChoice& initial, QWidget* parent)
    : QDialog(parent), m_mode(mode)
{
    const bool exporting = mode == Mode::Export;
    setWindowTitle(exporting ? QStringLiteral("Экспорт точек") : QStringLiteral("Импорт точек"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* form = new QFormLayout;
    m_pPath = new QLineEdit(initial.path, this);
    m_pPath->setObjectName(QStringLiteral("path"));
    // Wide enough for about 50 average characters of path.
    m_pPath->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    auto* browse = new QPushButton(QStringLiteral("Обзор..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    connect(browse, &QPushButton::clicked, this, &CPointsDlg::Browse);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_pPath, 1);
    pathRow->addWidget(browse);
    auto* pathLabel = new QLabel(QStringLiteral("&Файл:"), this);
    pathLabel->setBuddy(m_pPath);
    form->addRow(pathLabel, pathRow);

    if (exporting)
    {
        m_pFormat = new QComboBox(this);
        m_pFormat->setObjectName(QStringLiteral("format"));
        for (const FormatEntry& entry : kFormats)
            m_pFormat->addItem(QString::fromUtf8(entry.label));
        // Set before the signal is connected, so this initial choice does not run OnFormatChanged
        // while the separator, height and CRS widgets are still unbuilt.
        m_pFormat->setCurrentIndex(IndexOf(initial.format));
        // Connected only after setCurrentIndex; the constructor calls OnFormatChanged itself once
        // every widget exists.
        connect(m_pFormat, &QComboBox::currentIndexChanged, this, &CPointsDlg::OnFormatChanged);
        form->addRow(QStringLiteral("Фор&мат:"), m_pFormat);
    }

    // What the file is in comes before what it is to become.
    if (!exporting)
    {
        m_pSourceCrs = new QLineEdit(initial.sourceCrs, this);
        m_pSourceCrs->setObjectName(QStringLiteral("sourceCrs"));
        m_pSourceCrs->setPlaceholderText(QStringLiteral("та, что записана в файле"));
        form->addRow(FieldLabel(mode, Field::SourceCrs), m_pSourceCrs);
        m_pSourceCrsError = FieldError(QStringLiteral("sourceCrsError"), this);
        form->addRow(QString(), m_pSourceCrsError);
        // Any edit hides the field's stale error at once.
        connect(m_pSourceCrs, &QLineEdit::textChanged, this,
                [this] { ClearCrsError(m_pSourceCrs, m_pSourceCrsError); });
        form->addRow(QString(),
                     Note(QStringLiteral("Нужна для пересчёта файла, в котором система координат "
                                         "не записана (CSV, DXF, Shapefile без .prj)."),
                          this));
    }

    m_pCrs = new QLineEdit(initial.crs, this);
    m_pCrs->setObjectName(QStringLiteral("crs"));
    m_pCrs->setPlaceholderText(QStringLiteral("например EPSG:32637 или строка PROJ"));
    form->addRow(FieldLabel(mode, Field::Crs), m_pCrs);
    m_pCrsError = FieldError(QStringLiteral("crsError"), this);
    form->addRow(QString(), m_pCrsError);
    connect(m_pCrs, &QLineEdit::textChanged, this, [this] { ClearCrsError(m_pCrs, m_pCrsError); });
    // Empty in export mode until OnFormatChanged sets a text for the current format.
    m_pCrsNote = Note(exporting ? QString()
                                : QStringLiteral("Пусто - координаты как в файле. Точки в "
                                                 "градусах (GeoJSON, KML) нужно пересчитать в "
                                                 "систему в метрах."),
                      this);
    form->addRow(QString(), m_pCrsNote);

    m_pAxes = new QCheckBox(FieldLabel(mode, Field::Axes), this);
    m_pAxes->setObjectName(QStringLiteral("axes"));
    m_pAxes->setChecked(initial.axesAsStored);
    form->addRow(QString(), m_pAxes);
    form->addRow(QString(),
                 Note(QStringLiteral("Обычно X таблицы - север, Y - восток, а в CAD и ГИС "
                                     "первой идёт восточная координата: x файла = Y таблицы, "
                                     "y файла = X таблицы. С этой отметкой x файла = X таблицы. "
                                     "Столбцы CSV с именами X и Y - всегда X и Y таблицы."),
                      this));

    if (exporting)
    {
        m_pSeparator = new QComboBox(this);
        m_pSeparator->setObjectName(QStringLiteral("separator"));
        m_pSeparator->addItem(QStringLiteral("запятая ( , )"));
        m_pSeparator->addItem(QStringLiteral("точка с запятой ( ; )"));
        // Index 1 only for ';'; any other stored separator shows as comma.
        m_pSeparator->setCurrentIndex(initial.separator == ';' ? 1 : 0);
        form->addRow(QStringLiteral("Разделитель &CSV:"), m_pSeparator);
        m_pTextHeight = new QDoubleSpinBox(this);
        m_pTextHeight->setObjectName(QStringLiteral("textHeight"));
        // From 0.01 to 100 m, two decimals, stepping by 0.25 m.
        m_pTextHeight->setRange(0.01, 100);
        m_pTextHeight->setDecimals(2);
        m_pTextHeight->setSingleStep(0.25);
        m_pTextHeight->setSuffix(QStringLiteral(" м"));
        m_pTextHeight->setValue(initial.textHeight);
        form->addRow(FieldLabel(mode, Field::TextHeight), m_pTextHeight);
        m_pHeightLabels =
            new QCheckBox(QStringLiteral("Подписи &отметок высот (слой SPOT_HEIGHTS)"), this);
        m_pHeightLabels->setObjectName(QStringLiteral("heightLabels"));
        m_pHeightLabels->setChecked(initial.heightLabels);
        form->addRow(QString(), m_pHeightLabels);
        form->addRow(QString(), Note(QStringLiteral("Чертёж DXF - в метрах; 1 м подписи - 2 мм "
                                                    "на бумаге в масштабе 1:500."),
                                     this));
    }
    else
    {
        m_pLayer = new QLineEdit(initial.layer, this);
        m_pLayer->setObjectName(QStringLiteral("layer"));
        m_pLayer->setPlaceholderText(QStringLiteral("все слои с точками"));
        form->addRow(QStringLiteral("С&лой:"), m_pLayer);
        m_pEncoding = new QComboBox(this);
        m_pEncoding->setObjectName(QStringLiteral("encoding"));
        // The item data is the name that Choice returns. When initial.encoding matches no name,
        // the combo stays on its first row, "определить по тексту".
        const std::pair<const char*, QString> encodings[] = {
            {"", QStringLiteral("определить по тексту")},
            {"cp866", QStringLiteral("CP866 (DOS, прибор)")},
            {"cp1251", QStringLiteral("Windows-1251")},
            {"utf-8", QStringLiteral("UTF-8")},
            {"utf-16", QStringLiteral("UTF-16")},
        };
        for (const auto& [name, text] : encodings)
        {
            m_pEncoding->addItem(text, QString::fromLatin1(name));
            if (initial.encoding == QLatin1String(name))
                m_pEncoding->setCurrentIndex(m_pEncoding->count() - 1);
        }
        form->addRow(FieldLabel(mode, Field::Encoding), m_pEncoding);
        m_pColumns = new QLineEdit(initial.columns, this);
        m_pColumns->setObjectName(QStringLiteral("columns"));
        m_pColumns->setPlaceholderText(QStringLiteral("CSV: по заголовку; иначе, например, name,x,y,h"));
        form->addRow(FieldLabel(mode, Field::Columns), m_pColumns);
        form->addRow(QString(), Note(QStringLiteral("Роли столбцов CSV через запятую: name, x "
                                                    "(X таблицы, север), y (Y таблицы, восток), "
                                                    "h, code, note, e (восток), n (север), - "
                                                    "(пропустить)."),
                                     this));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that UpdateOk can enable or disable OK.
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pOk->setText(exporting ? QStringLiteral("Экспорт") : QStringLiteral("Импорт"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPointsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK is re-evaluated on path and CRS edits; a format change reaches UpdateOk through
    // OnFormatChanged.
    connect(m_pPath, &QLineEdit::textChanged, this, &CPointsDlg::UpdateOk);
    connect(m_pCrs, &QLineEdit::textChanged, this, &CPointsDlg::UpdateOk);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Sets the enabled states and the CRS note for the initial format. It also rewrites the
    // extension of the initial path to match that format.
    if (exporting)
        OnFormatChanged();
    UpdateOk();
}

PointsChoice CPointsDlg::Choice() const
{
    PointsChoice choice;
    choice.path = m_pPath->text().trimmed();
    // max(0, ...) turns the -1 of a combo with nothing selected into row 0.
    if (m_pFormat)
        choice.format = kFormats[std::max(0, m_pFormat->currentIndex())].format;
    choice.crs = m_pCrs->text().trimmed();
    choice.axesAsStored = m_pAxes->isChecked();
    if (m_pLayer)
        choice.layer = m_pLayer->text().trimmed();
    if (m_pColumns)
        choice.columns = m_pColumns->text().trimmed();
    if (m_pSourceCrs)
        choice.sourceCrs = m_pSourceCrs->text().trimmed();
    if (m_pEncoding)
        choice.encoding = m_pEncoding->currentData().toString();
    if (m_pSeparator)
        choice.separator = m_pSeparator->currentIndex() == 1 ? ';' : ',';
    if (m_pTextHeight)
        choice.textHeight = m_pTextHeight->value();
    if (m_pHeightLabels)
        choice.heightLabels = m_pHeightLabels->isChecked();
    return choice;
}

void CPointsDlg::Browse()
{
    QString path;
    if (m_mode == Mode::Export)
    {
        const QStringList filters = ExportFilters();
        // Preselects the filter of the current format; value() gives an empty string if the index
        // is out of range.
        QString selected = filters.value(m_pFormat->currentIndex());
        path = QFileDialog::getSaveFileName(this, windowTitle(), m_pPath->text(),
                                            filters.join(QStringLiteral(";;")), &selected);
        if (path.isEmpty())
            return;
        // The filter chooses the format; a name without its extension gets it.
        const int index = std::max(0, int(filters.indexOf(selected)));
        // This may run OnFormatChanged and rewrite the path field, but the path chosen here is set
        // last, so the dialog's choice wins.
        m_pFormat->setCurrentIndex(index);
        const QString ext = QString::fromLatin1(PointFormatExtension(kFormats[index].format));
        // Only a name with no extension gets one: "points" with the DXF filter gains the DXF
        // extension, while "points.txt" is kept as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + ext;
    }
    else
    {
        path = QFileDialog::getOpenFileName(this, windowTitle(), m_pPath->text(), ImportFilter());
        if (path.isEmpty())
            return;
    }
    m_pPath->setText(path);
}

void CPointsDlg::OnFormatChanged()
{
    // max(0, ...) keeps the index in range when the combo has no selection.
    const FormatEntry& entry = kFormats[std::max(0, m_pFormat->currentIndex())];
    // The name follows the format, so that the file opens where it should.
    const QString path = m_pPath->text();
    if (!path.isEmpty())
    {
        const QFileInfo info(path);
        // Only the last suffix is cut: "a/pts.old.csv" becomes "a/pts.old", and then the new
        // extension is appended. A path with no suffix just gains one.
        const QString base = info.suffix().isEmpty()
                                 ? path
                                 : path.left(path.size() - info.suffix().size() - 1);
        m_pPath->setText(base + QLatin1Char('.') + QString::fromLatin1(PointFormatExtension(entry.format)));
    }
    // Each option is usable only for the format it applies to; disabled widgets still keep their
    // values for Choice.
    m_pSeparator->setEnabled(entry.format == PointFormat::Csv);
    m_pTextHeight->setEnabled(entry.format == PointFormat::Dxf);
    m_pHeightLabels->setEnabled(entry.format == PointFormat::Dxf);
    // CSV and DXF have no place for a coordinate system.
    const bool kept = entry.format != PointFormat::Csv && entry.format != PointFormat::Dxf;
    m_pCrs->setEnabled(kept);
    if (!kept)
        ClearCrsError(m_pCrs, m_pCrsError);
    // One of three notes: the CRS is required, optional and written to the file, or not stored at
    // all.
    if (NeedsCrs(entry.format))
        m_pCrsNote->setText(QStringLiteral("Нужна: %1 хранит широту и долготу (WGS 84), точки "
                                           "пересчитываются из этой системы.")
                                .arg(QString::fromLatin1(PointFormatName(entry.format))));
    else if (kept)
        m_pCrsNote->setText(QStringLiteral("Необязательна: записывается в файл как его система "
                                           "координат, без пересчёта."));
    else
        m_pCrsNote->setText(QStringLiteral("В %1 система координат не записывается: координаты "
                                           "идут как в таблице.")
                                .arg(QString::fromLatin1(PointFormatName(entry.format))));
    UpdateOk();
}

void CPointsDlg::UpdateOk()
{
    // In import mode only a non-blank path is needed; the CRS rule applies only when a format
    // combo exists.
    bool ok = !m_pPath->text().trimmed().isEmpty();
    if (m_pFormat)
        ok = ok && (!NeedsCrs(kFormats[std::max(0, m_pFormat->currentIndex())].format) ||
                    !m_pCrs->text().trimmed().isEmpty());
    m_pOk->setEnabled(ok);
}

void CPointsDlg::accept()
{
    // Checked only now: the first check loads GDAL, which takes a moment.
    QLineEdit* wrong = nullptr;
    // Every field is still checked, so every error label shows, but only the first failing field
    // is remembered for focus.
    auto check = [&](QLineEdit* field, QLabel* error, bool metres) {
        if (field && !CheckCrsField(field, error, metres) && !wrong)
            wrong = field;
    };
    // The wait cursor covers the GDAL load and the checks, and it is restored before the early
    // return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // What the file is in can be in degrees; what the points become is
    // the table's X and Y, in metres.
    check(m_pSourceCrs, m_pSourceCrsError, false);
    check(m_pCrs, m_pCrsError, true);
    QApplication::restoreOverrideCursor();
    // The dialog stays open, with the first wrong field focused and its text selected for
    // retyping.
    if (wrong)
    {
        wrong->setFocus(Qt::OtherFocusReason);
        wrong->selectAll();
        return;
    }
    QDialog::accept();
}

bool CPointsDlg::CheckCrsField(QLineEdit* field, QLabel* error, bool metres)
{
    // A disabled or blank field passes; otherwise gdal::CheckCrs decides, with metres set for the
    // target system only.
    const QString text = field->text().trimmed();
    PointsError failure;
    if (!field->isEnabled() || text.isEmpty() ||
        gdal::CheckCrs(text.toStdString(), metres, failure))
    {
        ClearCrsError(field, error);
        return true;
    }
    // The label shows the short reason from failure.text.
    error->setText(QString::fromUtf8(failure.text));
    // GDAL's own words, for whoever wants them, where the reason is.
    const QString detail =
        failure.detail.empty()
            ? QString()
            : QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(failure.detail).toHtmlEscaped());
    error->setToolTip(detail);
    field->setToolTip(detail);
    error->show();
    return false;
}

void CPointsDlg::ClearCrsError(QLineEdit* field, QLabel* error)
{
    // Already hidden means nothing to clear, which keeps the call made on every keystroke cheap.
    if (error->isHidden())
        return;
    error->hide();
    error->clear();
    // Both tooltips are cleared, since CheckCrsField puts the detail on the label and on the
    // field.
    error->setToolTip(QString());
    field->setToolTip(QString());
}

} // namespace marvex
