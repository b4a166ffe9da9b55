#pragma once

#include "core/DataSetTypes.h"

#include <QString>

#include <memory>

class DataSet;

// A client-side filter text compiled against the fields of one data set (grammar: see
// DataSet::setFilter). Literals are converted to their fields once, so a faulty text or a
// literal that cannot be a value of its field fails here, not while rows are tested.
class FilterExpression {
public:
    // Throws DataSetError with the position of the fault.
    FilterExpression(const QString& text, const DataSet& dataSet, FilterOptions options);
    ~FilterExpression();
    FilterExpression(const FilterExpression&) = delete;
    FilterExpression& operator=(const FilterExpression&) = delete;

    bool matches(const DataSet& dataSet, int slot) const;

    struct Node;

private:
    bool evaluate(const Node& node, const DataSet& dataSet, int slot) const;
    bool compareWithLiteral(const Node& node, const DataSet& dataSet, int slot) const;
    bool compareFields(const Node& node, const DataSet& dataSet, int slot) const;

    std::unique_ptr<Node> m_root;
    bool m_caseInsensitive;
};
