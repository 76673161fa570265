#pragma once

#include "KVLibrary/VirtualKeypadLayout.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class VirtualKeypad;

// The attached virtual keypads. KEYVANE_VIRTUAL_DEVICES ("vid:pid:serial" in
// hex, comma separated) gives the ones attached at start; tests attach and
// detach more. The program reaches them only through KVDevice.
class VirtualDeviceRegistry : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        int vid;
        int pid;
        QString serialNumber;
    };

    static VirtualDeviceRegistry *instance();
    // Parses the environment form; bad entries are logged and skipped.
    static QList<Entry> parse(const QString &text);

    QList<VirtualKeypad *> keypads() const;
    // The keypad with these ids; an empty serial number matches the first
    // keypad with the vendor and product id.
    VirtualKeypad *find(int vid, int pid, const QString &serialNumber = QString()) const;
    VirtualKeypad *attach(int vid, int pid, const QString &serialNumber);
    // Unplugs a keypad: a device object that has it open is closed.
    bool detach(VirtualKeypad *keypad);
    void detachAll();

    // Gives the window face of a keypad from its USB ids. The program hands
    // one in that asks its model catalogue; a keypad it gives no valid
    // layout for (or every keypad while none is set) gets the default one.
    using LayoutProvider = std::function<VirtualKeypadLayout(int vid, int pid)>;
    void setLayoutProvider(LayoutProvider provider);
    VirtualKeypadLayout layout(int vid, int pid) const;

signals:
    void keypadAttached(VirtualKeypad *keypad);
    void keypadDetached(VirtualKeypad *keypad);

private:
    explicit VirtualDeviceRegistry(QObject *parent = nullptr);

    QList<VirtualKeypad *> m_keypads;
    LayoutProvider m_layoutProvider;
};
