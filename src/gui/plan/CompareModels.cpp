/*
 * Two read-only Qt table models over one TableComparison held by reference: one lists the matched
 * point pairs, the other the points without a partner followed by the duplicate names. Neither
 * copies the comparison; every text is built in data() when a cell is asked for. The comparison
 * must therefore outlive both models, and after it is marked or sorted again, Reset on the pairs
 * model makes its views read everything anew. The pairs model writes lengths through CompareMetres
 * with the user's decimal separator and marks pairs beyond tolerance through the background and
 * font roles, which the printed report reads back as well.
 */
#include "CompareModels.h"

#include "table/CompareVerdict.h"

#include <QColor>
#include <QFont>

namespace marvex
{
namespace
{

const QColor kBeyondBackground(255, 205, 205);

// Any side other than Design reads as the as-built table.
QString Side(CompareSide side)
{
    return side == CompareSide::Design ? QStringLiteral("в проекте")
                                       : QStringLiteral("в исполнительной");
}

} // namespace

CComparePairsModel::CComparePairsModel(const TableComparison& comparison, char16_t decimalSeparator,
                                       QObject* parent)
    : QAbstractTableModel(parent), m_comparison(comparison), m_chDecimal(decimalSeparator)
{
}

// Nothing changes between the two calls; the pair only tells attached views to drop their cached
// row count and cells and read them again from the referenced comparison.
void CComparePairsModel::Reset()
{
    beginResetModel();
    endResetModel();
}

QString CComparePairsModel::Metres(double value) const
{
    return QString::fromStdU16String(CompareMetres(value, m_chDecimal));
}

// A flat table: only the invisible root has rows.
int CComparePairsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_comparison.pairs.size());
}

int CComparePairsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CComparePairsModel::data(const QModelIndex& index, int role) const
{
    // An index past the pairs yields an empty variant instead of reading out of range.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_comparison.pairs.size())
        return {};
    const PointPair& p = m_comparison.pairs[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role)
    {
    case Qt::DisplayRole:
        switch (column)
        {
        case Name: return QString::fromUtf8(p.name);
        // Record numbers are shown as stored, with no offset added.
        case DesignRecord: return QString::number(p.designRecord);
        case AsBuiltRecord: return QString::number(p.asBuiltRecord);
        case DX: return Metres(p.dx);
        case DY: return Metres(p.dy);
        // A pair with no height difference shows a dash instead of a number.
        case DH: return p.dh ? Metres(*p.dh) : QStringLiteral("-");
        case Plan: return Metres(p.plan);
        case Verdict: return QString::fromStdU16String(PairVerdict(p));
        default: return {};
        }
    case Qt::TextAlignmentRole:
        // Numbers sit at the right; for Name and Verdict the empty variant leaves the view's own
        // alignment.
        if (column != Name && column != Verdict)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        // The row of a pair beyond either tolerance.
        return p.Beyond() ? QVariant(kBeyondBackground) : QVariant();
    case Qt::FontRole:
        // And the deviation that is beyond its own.
        if ((column == Plan && p.planBeyond) || (column == DH && p.heightBeyond))
        {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default: return {};
    }
}

QVariant CComparePairsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The array is sized by ColumnCount and indexed by Column, so a new column needs its heading
    // in the same place.
    static const char16_t* const headings[ColumnCount] = {
        u"Имя",   u"№ в проекте", u"№ в исполн.", u"dX, м",
        u"dY, м", u"dH, м",       u"в плане, м",  u"итог"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(headings[section])
                                                 : QVariant();
}

CCompareOthersModel::CCompareOthersModel(const TableComparison& comparison, QObject* parent)
    : QAbstractTableModel(parent), m_comparison(comparison)
{
}

// When the status is anything other than Compared this returns 0, and the model then lists only
// the duplicate names.
std::size_t CCompareOthersModel::LoneCount() const
{
    // With no name in common every point would be listed: the verdict says it.
    return m_comparison.status == CompareStatus::Compared
               ? m_comparison.onlyInDesign.size() + m_comparison.onlyInAsBuilt.size()
               : 0;
}

int CCompareOthersModel::rowCount(const QModelIndex& parent) const
{
    // Rows are the lone points first, then one row per duplicate name.
    return parent.isValid() ? 0 : static_cast<int>(LoneCount() + m_comparison.duplicates.size());
}

int CCompareOthersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant CCompareOthersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    // Worked case: with 3 points only in design and 2 only in as-built, rows 0-2 are design
    // points, rows 3-4 are as-built points at 3-3=0 and 4-3=1, and row 5 becomes duplicates[0]
    // after the subtraction below.
    if (row < LoneCount())
    {
        const std::size_t inDesign = m_comparison.onlyInDesign.size();
        const bool design = row < inDesign;
        const LonePoint& p =
            design ? m_comparison.onlyInDesign[row] : m_comparison.onlyInAsBuilt[row - inDesign];
        switch (column)
        {
        case 0: return QString::fromUtf8(p.name);
        case 1: return Side(design ? CompareSide::Design : CompareSide::AsBuilt);
        case 2: return QString::number(p.record);
        // Column 3, and any other column, carries the remark.
        default:
            return design ? QStringLiteral("нет в исполнительной")
                          : QStringLiteral("нет в проекте");
        }
    }
    row -= LoneCount();
    if (row >= m_comparison.duplicates.size())
        return {};
    const DuplicateName& d = m_comparison.duplicates[row];
    switch (column)
    {
    case 0: return QString::fromUtf8(d.name);
    case 1: return Side(d.side);
    case 2:
    {
        // The records are joined in stored order, for example "4, 17".
        QStringList records;
        for (const std::size_t r : d.records)
            records << QString::number(r);
        return records.join(QStringLiteral(", "));
    }
    default:
        return QStringLiteral("имя повторяется: ") + QString::fromStdU16String(DuplicateVerdict(d));
    }
}

QVariant CCompareOthersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Four headings, matching columnCount's 4.
    static const char16_t* const headings[] = {u"Имя", u"Где", u"Записи", u"Что"};
    return section >= 0 && section < 4 ? QString::fromUtf16(headings[section]) : QVariant();
}

} // namespace marvex
