#pragma once

#include <QString>
#include <QStringList>

// Which device models the catalogue offers a built-in action or category
// on. Pure lookups over fixed model groups; nothing is read from disk but
// the compiled-in brightness table.
class KVActionAvailability
{
public:
    // The five fixed model groups; entries may repeat and two carry a
    // trailing blank, as they are only ever compared exactly.
    static const QStringList &modelGroupA();
    static const QStringList &modelGroupB();
    static const QStringList &modelGroupC();
    static const QStringList &modelGroupD();
    static const QStringList &modelGroupE();
    // A + B + C + D.
    static const QStringList &allModels();

    struct Offer
    {
        bool skipped = false;      // the action never becomes a row
        bool hasModels = false;    // false: the row's model list stays unset
        QStringList models;
        bool gatesCategory = false; // the receiving category is gated
    };

    // The model list of a built-in action. inToolbox: the receiving
    // category is the toolbox category.
    static Offer forAction(const QString &uuid, bool inToolbox);

    // The built-in categories in tree order (0..9): the models each offers
    // itself to. obsEnabled: the store cache enables the OBS plugin for the
    // current device.
    static QStringList forCategory(int index, bool obsEnabled);

    // Models without the page and profile folders in the brand category.
    static bool isHardwareFamily(const QString &model);

    // Identifiers never turned into rows.
    static bool isSkipped(const QString &uuid);
};
