/*
 * Turns four tab buttons into one exclusive choice of controller and reports each change by
 * signal. Clicks and controller names from outside lead to select, which records the button,
 * restyles the row and emits sigControllerChanged. The names are fixed strings that tab and
 * controllerOf translate in opposite directions, so a further controller has to be added to both,
 * to onclickController and to the button lists.
 */
#include "catalogue-ui/KVControllerSelectionInterface.h"

#include "catalogue-ui/KVControllerButton.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QHBoxLayout>

KVControllerSelectionInterface::KVControllerSelectionInterface(QWidget *parent) : QWidget(parent)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    // The key serves only the translation lookup and may differ from the controller name: the
    // board's caption uses InfoBoard, while its controller is called Information.
    auto make = [this, language](const char *key, const char *text) {
        auto *button = new KVControllerButton(this);
        button->setDisplayText(language->getTranslation(QString::fromLatin1(key), QString::fromLatin1(text)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(25);
        return button;
    };
    keypadButton = make("Keypad", "Key");
    informationButton = make("InfoBoard", "Info board");
    secondaryScreenButton = make("SecondaryScreen", "Secondary screen");
    knobButton = make("Knob", "Knob");

    auto *layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (KVControllerButton *button : {keypadButton, informationButton, secondaryScreenButton, knobButton})
        layout->addWidget(button);

    connect(keypadButton, &QPushButton::clicked, this, &KVControllerSelectionInterface::onClickKeypadController);
    connect(informationButton, &QPushButton::clicked, this,
            &KVControllerSelectionInterface::onClickInformationController);
    connect(secondaryScreenButton, &QPushButton::clicked, this,
            &KVControllerSelectionInterface::onClickSecondaryScreenController);
    connect(knobButton, &QPushButton::clicked, this, &KVControllerSelectionInterface::onClickKnobController);
}

// Names must match exactly, including case; anything else gives null, which the caller has to test
// for.
KVControllerButton *KVControllerSelectionInterface::tab(const QString &controller) const
{
    if (controller == QLatin1String("Keypad"))
        return keypadButton;
    if (controller == QLatin1String("Information"))
        return informationButton;
    if (controller == QLatin1String("SecondaryScreen"))
        return secondaryScreenButton;
    if (controller == QLatin1String("Knob"))
        return knobButton;
    return nullptr;
}

// Any other pointer falls through to Keypad, including the null held before the first selection,
// so the result is never empty.
QString KVControllerSelectionInterface::controllerOf(const KVControllerButton *button) const
{
    if (button == informationButton)
        return QStringLiteral("Information");
    if (button == secondaryScreenButton)
        return QStringLiteral("SecondaryScreen");
    if (button == knobButton)
        return QStringLiteral("Knob");
    return QStringLiteral("Keypad");
}

void KVControllerSelectionInterface::select(KVControllerButton *button, const QString &controller)
{
    // A click on the tab already selected ends here, so no second signal is sent;
    // setCurrentController handles that case itself.
    if (button == currentButton)
        return;
    // Stored before the signal goes out, so a listener that calls getCurrentController already
    // gets the new controller.
    currentButton = button;
    for (KVControllerButton *each : {keypadButton, informationButton, secondaryScreenButton, knobButton})
        each->changeStyles(each == button);
    emit sigControllerChanged(controller);
}

void KVControllerSelectionInterface::onClickKeypadController()
{
    select(keypadButton, QStringLiteral("Keypad"));
}

void KVControllerSelectionInterface::onClickInformationController()
{
    select(informationButton, QStringLiteral("Information"));
}

void KVControllerSelectionInterface::onClickSecondaryScreenController()
{
    select(secondaryScreenButton, QStringLiteral("SecondaryScreen"));
}

void KVControllerSelectionInterface::onClickKnobController()
{
    select(knobButton, QStringLiteral("Knob"));
}

// Unlike setCurrentController, this stays silent when the named tab is already selected. Unknown
// names are ignored.
void KVControllerSelectionInterface::onclickController(QString controller)
{
    if (controller == QLatin1String("Keypad"))
        onClickKeypadController();
    else if (controller == QLatin1String("Information"))
        onClickInformationController();
    else if (controller == QLatin1String("Knob"))
        onClickKnobController();
    else if (controller == QLatin1String("SecondaryScreen"))
        onClickSecondaryScreenController();
}

void KVControllerSelectionInterface::setCurrentController(const QString &controller)
{
    KVControllerButton *button = tab(controller);
    if (!button)
        return;
    // Naming the current controller again still emits, so a caller can make listeners refresh;
    // going through select would send nothing.
    if (button == currentButton) {
        emit sigControllerChanged(controller);
        return;
    }
    // Takes the same route as a user's click, through the connected slot to select. Qt ignores
    // click() on a disabled button.
    button->click();
}

QString KVControllerSelectionInterface::getCurrentController() const
{
    return controllerOf(currentButton);
}

// Changes visibility only: a selected tab that gets hidden stays the current controller, and no
// signal is sent.
void KVControllerSelectionInterface::setKeypadControllerHidden(bool hidden)
{
    keypadButton->setHidden(hidden);
}

void KVControllerSelectionInterface::setInformationControllerHidden(bool hidden)
{
    informationButton->setHidden(hidden);
}

void KVControllerSelectionInterface::setSecondaryScreenControllerHidden(bool hidden)
{
    secondaryScreenButton->setHidden(hidden);
}

void KVControllerSelectionInterface::setKnobControllerHidden(bool hidden)
{
    knobButton->setHidden(hidden);
}

// isHidden reports the tab's own hidden state, so the answer holds even while the surrounding
// window is not shown, when isVisible would give false.
bool KVControllerSelectionInterface::isKeypadControllerHidden() const
{
    return keypadButton->isHidden();
}

bool KVControllerSelectionInterface::isInformationControllerHidden() const
{
    return informationButton->isHidden();
}

bool KVControllerSelectionInterface::isSecondaryScreenControllerHidden() const
{
    return secondaryScreenButton->isHidden();
}

bool KVControllerSelectionInterface::isKnobControllerHidden() const
{
    return knobButton->isHidden();
}
