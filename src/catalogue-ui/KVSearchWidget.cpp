/*
 * Stacks the search box above the controller tabs and relays signals between them and the owner. A
 * device change looks the model up in fixed lists, then shows or hides the four tabs and selects a
 * starting one. Search text leaves through the two signals forwarded from the box. Tab requests
 * enter through sigOnclickController, and changes the tab bar reports leave through
 * sigControllerChanged.
 */
#include "catalogue-ui/KVSearchWidget.h"

#include "catalogue-ui/KVControllerSelectionInterface.h"
#include "catalogue-ui/KVSearchBox.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// The flags say what is offered, the reverse of the hidden flags the setters take. tabsOf fills
// the struct by position, so reordering the fields silently swaps tabs.
struct TabChoice
{
    bool keypad;
    bool information;
    bool secondaryScreen;
    bool knob;
    const char *defaultTab;
};

// The tabs a model offers and the one selected first; false for a model
// without a row.
bool tabsOf(const QString &model, TabChoice *choice)
{
    // Matching is exact and case-sensitive, trailing spaces included: "Vorsk-Wb5" and "Vorsk-Wb5 "
    // are separate identifiers and each needs its own entry.
    static const QStringList keypadOnly = {
        "Keyvane[Q48]", "Q48Y7",       "Q48Y7E",      "LK-E746",   "Keyvane[Q48Y6]", "FerrixPro",   "TQ-736",
        "PadUnitOptic48", "JolvikOne", "Vt8",         "GW84",      "JQWQ48-ARA",     "JQWQ48_O",    "Jm-46",
        "Keyvane[Q67]", "Keyvane[Q64]", "keyvaneQ64", "Zt297",     "Z-Orbit",        "LP-5",        "UX409",
        "JQWQ64_GAVRIN", "PIRO",       "LP4IN7",      "Keyvane[Q275H]", "UX39Gd4",   "VN-8261",     "Keyvane[Q46H]",
        "Gm8",          "Keyvane-Q58", "Vorsk-Wb5",   "",          "Vorsk-Wb5 ",     "YR48",        "PELTRIXDIALY8",
        "E742B",        "Vorsk-Wb5E ", "Wb5E",        "UX27Wb5",   "UX27Wb5Y8",      "DTX-TWO",     "Vorsk-Wb5E",
        "Zt16",         "Zt16E",       "Zt16R",       "Zt16Y8",    "Zt16EY8",        "Zt16RY8",     "FerrixProKB",
        "Vorsk-Wb8",    "UX37Wb8Y8",   "Vorsk-Wb8E",  "EW_H387",   "Vorsk-Wb2",      "LOMENDI",     "GW79"};
    static const QStringList keypadInformation = {
        "Keyvane[Q48S]", "E749B",     "Q48S-R",  "LP4IN7-3", "LP-6",  "PELTRIX-STREAM", "FerrixProY6",
        "VN-827",        "DTX-ONE",   "HW876",   "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286",
        "Zt286E",        "Zt286R",    "UX402",   "NH47",     "DRELLI_Vt27", "Abrenna_Vt27"};
    // These models offer no tab but still count as known, so switching to one hides the tabs of
    // the previous model instead of leaving them up.
    static const QStringList none = {"Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74"};
    static const QStringList secondaryScreen = {"Keyvane[Q75]", "CAVOLO_HOME"};

    // The first matching list wins, so a model entered in two lists takes the earlier choice.
    if (keypadOnly.contains(model))
        *choice = {true, false, false, false, "Keypad"};
    else if (keypadInformation.contains(model))
        *choice = {true, true, false, false, "Keypad"};
    else if (none.contains(model))
        *choice = {false, false, false, false, "Keypad"};
    else if (secondaryScreen.contains(model))
        *choice = {false, false, true, false, "SecondaryScreen"};
    else if (model == QLatin1String("Vorsk-Wb7"))
        *choice = {true, false, false, true, "Keypad"};
    else
        return false;
    return true;
}

} // namespace

KVSearchWidget::KVSearchWidget(QWidget *parent) : QWidget(parent)
{
    // An identifier other than the two compared below, including the empty one returned when the
    // brand file cannot be read, keeps the default sheet.
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    QString path = QStringLiteral(":/qss/ActionSearchWidget_jm46.qss");
    if (brand == QLatin1String("BORVIK_DECK"))
        path = QStringLiteral(":/qss/ActionSearchWidget_BORVIK_DECK.qss");
    else if (brand == QLatin1String("Xalith"))
        path = QStringLiteral(":/qss/ActionSearchWidget_Xalith.qss");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(file.readAll()));

    searchBox = new KVSearchBox(this);
    searchBox->setFixedHeight(25);
    controllerSelection = new KVControllerSelectionInterface(this);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(searchBox);
    column->addWidget(controllerSelection);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 8);
    layout->setSpacing(0);
    layout->addLayout(column);

    connect(searchBox, &KVSearchBox::sigCancelSearch, this, &KVSearchWidget::sigCancelSearch);
    connect(searchBox, &KVSearchBox::sigSearchContentChanged, this, &KVSearchWidget::sigSearchContentChanged);
    // This connection runs inwards: the owner emits the widget's own signal to drive the tab bar,
    // without needing a pointer to it.
    connect(this, &KVSearchWidget::sigOnclickController, controllerSelection,
            &KVControllerSelectionInterface::onclickController);
    connect(controllerSelection, &KVControllerSelectionInterface::sigControllerChanged, this,
            &KVSearchWidget::sigControllerChanged);
}

void KVSearchWidget::onCurrentDeviceChanged(const QString &deviceUUID)
{
    TabChoice choice{};
    // An unknown model leaves the tabs and the selection of the previous one untouched.
    if (!tabsOf(deviceUUID, &choice))
        return;
    // For "HW876" the choice is keypad and information, so those two setters get false, the other
    // two get true, and "Keypad" becomes current.
    controllerSelection->setKeypadControllerHidden(!choice.keypad);
    controllerSelection->setInformationControllerHidden(!choice.information);
    controllerSelection->setSecondaryScreenControllerHidden(!choice.secondaryScreen);
    controllerSelection->setKnobControllerHidden(!choice.knob);
    controllerSelection->setCurrentController(QString::fromLatin1(choice.defaultTab));
}

void KVSearchWidget::clearSearchInput()
{
    // QLineEdit emits textChanged only when the text really changes, so clearing an empty box
    // would report nothing. The direct emit covers that case, and listeners get one cancel signal
    // either way.
    if (!searchBox->text().isEmpty())
        searchBox->clear();
    else
        emit sigCancelSearch();
}

QString KVSearchWidget::getCurrentController() const
{
    return controllerSelection->getCurrentController();
}

void KVSearchWidget::setControllerHidden(const QString &controller, bool hidden)
{
    // The four names are compared exactly; another name changes nothing.
    if (controller == QLatin1String("Keypad"))
        controllerSelection->setKeypadControllerHidden(hidden);
    else if (controller == QLatin1String("Information"))
        controllerSelection->setInformationControllerHidden(hidden);
    else if (controller == QLatin1String("SecondaryScreen"))
        controllerSelection->setSecondaryScreenControllerHidden(hidden);
    else if (controller == QLatin1String("Knob"))
        controllerSelection->setKnobControllerHidden(hidden);
}

void KVSearchWidget::setControllerInterfaceHidden(bool hidden)
{
    controllerSelection->setHidden(hidden);
}

void KVSearchWidget::paintEvent(QPaintEvent *event)
{
    // A QWidget subclass does not paint its style sheet background by itself; drawing PE_Widget
    // through the style makes the sheet loaded in the constructor visible.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
