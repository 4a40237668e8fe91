#pragma once

#include "table/TableCompare.h"

#include <QAbstractTableModel>

namespace marvex
{

// The pairs of a comparison as the window lists them: a row a pair in the
// comparison's order, lengths in metres with the user's separator, those
// beyond a tolerance shaded and the deviation that is beyond in bold. Texts
// are made as rows are shown, so 65,535 pairs cost what a screenful costs.
class CComparePairsModel final : public QAbstractTableModel
{
public:
    enum Column
    {
        Name,
        DesignRecord,
        AsBuiltRecord,
        DX,
        DY,
        DH,
        Plan,
        Verdict,
        ColumnCount
    };

    CComparePairsModel(const TableComparison& comparison, char16_t decimalSeparator,
                       QObject* parent = nullptr);

    // The comparison was marked or sorted again: every row anew.
    void Reset();
    QString Metres(double value) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const TableComparison& m_comparison;
    char16_t m_chDecimal;
};

// The points without a partner and the names carried twice: the points of one
// table only when some name is common (with none, the verdict says it), then
// each duplicate name with its records.
class CCompareOthersModel final : public QAbstractTableModel
{
public:
    explicit CCompareOthersModel(const TableComparison& comparison, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::size_t LoneCount() const;

    const TableComparison& m_comparison;
};

} // namespace marvex
