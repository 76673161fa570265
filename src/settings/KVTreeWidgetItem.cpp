/*
 * Creates an empty tree row that belongs to no tree yet.
 */
#include "settings/KVTreeWidgetItem.h"

KVTreeWidgetItem::KVTreeWidgetItem()
    : QTreeWidgetItem()
{
}
