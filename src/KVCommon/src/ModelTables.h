#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// Compiled-in device model tables shared by the catalogue functions of
// Utilities and KVCoreConfiguration. Model identifiers are exact,
// case-sensitive texts: a trailing blank belongs to the identifier and the
// empty text is an identifier of its own.
namespace ModelTables {

// One row of the USB identification table: the candidate models of a
// vendor and product id pair, in the order they are tried.
struct IdentificationRow
{
    int vendorId;
    int productId;
    QStringList candidates;
};

const QList<IdentificationRow> &identificationRows();

// The row of the pair, or nullptr. Ids are compared whole.
const IdentificationRow *findIdentificationRow(int vendorId, int productId);

struct UsbPair
{
    int vendorId;
    int productId;
};

// Pairs the hot-plug filter accepts, whatever the brand.
const QList<UsbPair> &hotPlugPairs();

// Every model identifier the program supports.
const QStringList &supportedModels();

// A catalogue record: the grid of the record and the size that the size
// query gives, which differ for some models. fixedName, when not null,
// replaces the model's display name.
struct CatalogueRecord
{
    QString model;
    QString fixedName;
    QSize recordGrid;
    QSize sizeQuery;
};

const QList<CatalogueRecord> &catalogueRecords();

// The record of the model, or nullptr.
const CatalogueRecord *findCatalogueRecord(const QString &model);

} // namespace ModelTables
