#pragma once

#include <QTreeWidgetItem>

// A plain tree row of the settings window's lists.
class KVTreeWidgetItem : public QTreeWidgetItem
{
public:
    KVTreeWidgetItem();
};
