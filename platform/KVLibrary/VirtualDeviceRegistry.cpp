/*
 * Keeps the list of attached virtual keypads for the whole process. The first call of instance
 * creates the registry and attaches the keypads named in the environment; attach and detach change
 * the list later and announce it by signal. It also answers which layout belongs to a pair of USB
 * ids, through a provider function that can be replaced.
 */
#include "KVLibrary/VirtualDeviceRegistry.h"

#include "KVLibrary/VirtualKeypad.h"

#include <QCoreApplication>
#include <QDebug>

VirtualDeviceRegistry *VirtualDeviceRegistry::instance()
{
    static VirtualDeviceRegistry *registry = [] {
        auto *r = new VirtualDeviceRegistry;
        // The first caller may be on another thread; the move makes the registry live in the
        // application's thread.
        if (QCoreApplication::instance())
            r->moveToThread(QCoreApplication::instance()->thread());
        // Nobody can be connected to keypadAttached yet, so these keypads have to be looked up
        // through keypads or find.
        for (const Entry &entry : parse(qEnvironmentVariable("KEYVANE_VIRTUAL_DEVICES")))
            r->attach(entry.vid, entry.pid, entry.serialNumber);
        return r;
    }();
    return registry;
}

VirtualDeviceRegistry::VirtualDeviceRegistry(QObject *parent)
    : QObject(parent)
{
}

QList<VirtualDeviceRegistry::Entry> VirtualDeviceRegistry::parse(const QString &text)
{
    QList<Entry> entries;
    const QStringList items = text.split(',', Qt::SkipEmptyParts);
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        const QStringList parts = item.split(':');
        bool vidOk = false, pidOk = false;
        // Ids are read as hex: "1a2b:3c:AB" gives vid 6699, pid 60 and serial "AB". A missing part
        // reads as an empty string, which fails for an id but is accepted as an empty serial
        // number.
        const int vid = parts.value(0).trimmed().toInt(&vidOk, 16);
        const int pid = parts.value(1).trimmed().toInt(&pidOk, 16);
        const QString serial = parts.value(2).trimmed();
        // Ids must fit in 16 bits, and a fourth part is refused, so a serial number cannot contain
        // a colon.
        if (item.isEmpty() || parts.size() > 3 || !vidOk || !pidOk || vid < 0 || vid > 0xFFFF || pid < 0
            || pid > 0xFFFF) {
            qWarning().noquote() << "Virtual device entry ignored (expected vid:pid:serial in hex):" << item;
            continue;
        }
        entries.append({vid, pid, serial});
    }
    return entries;
}

QList<VirtualKeypad *> VirtualDeviceRegistry::keypads() const
{
    return m_keypads;
}

VirtualKeypad *VirtualDeviceRegistry::find(int vid, int pid, const QString &serialNumber) const
{
    for (VirtualKeypad *keypad : m_keypads) {
        if (keypad->vid() == vid && keypad->pid() == pid
            && (serialNumber.isEmpty() || keypad->serialNumber() == serialNumber))
            return keypad;
    }
    return nullptr;
}

// Compares the serial number exactly, unlike find, where an empty one matches any. Attaching the
// same three values again returns the existing keypad without a signal.
VirtualKeypad *VirtualDeviceRegistry::attach(int vid, int pid, const QString &serialNumber)
{
    for (VirtualKeypad *keypad : std::as_const(m_keypads)) {
        if (keypad->vid() == vid && keypad->pid() == pid && keypad->serialNumber() == serialNumber)
            return keypad;
    }
    auto *keypad = new VirtualKeypad(vid, pid, serialNumber, this);
    m_keypads.append(keypad);
    emit keypadAttached(keypad);
    return keypad;
}

bool VirtualDeviceRegistry::detach(VirtualKeypad *keypad)
{
    // Removed from the list before anything is announced, so a handler of keypadDetached no longer
    // finds it. A keypad not in the list gives false and no signal.
    if (!m_keypads.removeOne(keypad))
        return false;
    // The object stays alive (device objects may still point at it) but is unplugged.
    keypad->unplug();
    emit keypadDetached(keypad);
    return true;
}

void VirtualDeviceRegistry::detachAll()
{
    // Loops over a copy because detach removes entries from m_keypads.
    const auto all = m_keypads;
    for (VirtualKeypad *keypad : all)
        detach(keypad);
}

void VirtualDeviceRegistry::setLayoutProvider(LayoutProvider provider)
{
    m_layoutProvider = std::move(provider);
}

// The provider is asked on each call, so a changed catalogue answer takes effect without attaching
// again.
VirtualKeypadLayout VirtualDeviceRegistry::layout(int vid, int pid) const
{
    if (m_layoutProvider) {
        const VirtualKeypadLayout given = m_layoutProvider(vid, pid);
        if (given.isValid())
            return given;
    }
    return VirtualKeypadLayout();
}
