#include "NSDBDataModel.h"

#include "DebugLog.h"
#include "StringUtil.h"

#include <utility>

namespace NSUI {

void NSDBDataModel::clear()
{
    _row.clear();
    _rows.clear();
}

void NSDBDataModel::addColumn(const std::string& text)
{
    _row.push_back(text);
}

void NSDBDataModel::addColumn(std::string&& text)
{
    _row.push_back(std::move(text));
}

void NSDBDataModel::addColumn(int value)
{
    _row.push_back(formatString("%i", value));
}

void NSDBDataModel::endRow()
{
    // The rows of a query are alike: the next one gets room for as many
    // columns at once, instead of growing to it column by column.
    const size_t columns = _row.size();
    _rows.push_back(std::move(_row));
    _row.clear();
    _row.reserve(columns);
}

int NSDBDataModel::getColumnCount(int row) const
{
    if (row < 0 || row >= getRowCount()) {
        return 0;
    }
    return static_cast<int>(_rows[static_cast<size_t>(row)].size());
}

std::string NSDBDataModel::getValue(int row, int column) const
{
    if (column < 0 || column >= getColumnCount(row)) {
        debugLog("NSDBDataModel::getValue: no column %d in row %d of %d rows", column, row, getRowCount());
        return std::string();
    }
    return _rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

} // namespace NSUI
