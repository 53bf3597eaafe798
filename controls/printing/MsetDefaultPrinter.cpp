/*
 * Builds a printer's driver-and-port entry from the printing layer and uses it as the test that a
 * printer is known before changing anything. SetDefaultPrinter always takes the profile way: the
 * entry is split back into driver and port, and a name that lacks either changes nothing.
 */
#include "controls/printing/MsetDefaultPrinter.h"

#include "platform/printing/Printing.h"

namespace tessaly {

QString PrinterPortsEntry(const QString& name)
{
    if (!printing::printerNames().contains(name))
        return {};
    QString driver;
    // A printer whose driver name cannot be read gets no entry instead of an error.
    try {
        driver = printing::Printer(name).driverName();
    } catch (...) {
        return {};
    }
    const QString port = printing::printerPort(name);
    if (driver.isEmpty() || port.isEmpty())
        return {};
    // Commas inside the fields would shift them: the profile's fields hold none.
    driver.replace(u',', u' ');
    // A comma inside the port becomes "%2C", so the split ends the port at the entry's own
    // separator.
    return driver + u',' + QString(port).replace(u',', QStringLiteral("%2C"));
}

void SplitDriverAndPort(const QString& entry, QString& driver, QString& port)
{
    driver.clear();
    port.clear();
    const qsizetype p1 = entry.indexOf(u',');
    if (p1 < 0)
        return;
    driver = entry.left(p1);
    const qsizetype p2 = entry.indexOf(u',', p1 + 1);
    if (p2 < 0)
        return;
    port = entry.mid(p1 + 1, p2 - p1 - 1);
}

void WriteDefaultDevice(const QString& name, const QString&, const QString&)
{
    printing::setUserDefaultPrinter(name);
}

void SelectPrinterObject(const QString& name)
{
    printing::selectPrinterObject(name);
}

void SetDefaultPrinterByProfile(const QString& name, bool makeUserDefault)
{
    QString driver, port;
    // The entry gets a trailing comma so that its port field is closed, as the
    // profile's entries are (driver, port, time-outs).
    const QString entry = PrinterPortsEntry(name);
    // Without the added comma, an entry such as "drv,uri" has no second comma and its port would
    // come back empty.
    SplitDriverAndPort(entry.isEmpty() ? entry : entry + u',', driver, port);
    if (driver.isEmpty() || port.isEmpty())
        return;
    if (makeUserDefault)
        WriteDefaultDevice(name, driver, port);
    const printing::Printer& p = printing::printerObject();
    // The printer object is reselected only when it is not accessible or names another device.
    if (!p.accessible() || p.deviceName() != name)
        SelectPrinterObject(name);
}

void SetDefaultPrinter(const QString& name, bool makeUserDefault)
{
    SetDefaultPrinterByProfile(name, makeUserDefault);
}

} // namespace tessaly
