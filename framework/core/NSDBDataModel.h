// NSDBDataModel: the rows of one query of the SQLite wrapper, every column as
// text (NULL as "None"), in the order SQLite returned them.
//
// Owner: the caller of NSDBUtil::select, usually on its stack. Threads: one
// at a time; filled on the thread that runs the query.
#pragma once

#include <string>
#include <vector>

namespace NSUI {

class NSDBDataModel
{
public:
    NSDBDataModel() = default;
    virtual ~NSDBDataModel() = default;

    // Empties the finished rows and the row being filled.
    void clear();
    // Appends a column to the row being filled.
    void addColumn(const std::string& text);
    void addColumn(std::string&& text);
    // The value printed "%i".
    void addColumn(int value);
    // Moves the row being filled to the finished rows.
    void endRow();

    int getRowCount() const { return static_cast<int>(_rows.size()); }
    // 0 for a negative or too large row.
    int getColumnCount(int row) const;
    // A copy of the text; "" (and a log line) when row or column is out of range.
    std::string getValue(int row, int column) const;

private:
    std::vector<std::string> _row;
    std::vector<std::vector<std::string>> _rows;
};

} // namespace NSUI
