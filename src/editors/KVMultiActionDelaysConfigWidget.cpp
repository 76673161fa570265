/*
 * Shows two spin boxes with an icon each and reports both delays together whenever one of them
 * changes. User input and setMultiActionDelays() take the same path: the box changes, its
 * valueChanged runs onDelaysChanged(), and that emits sigDelaysChanged.
 */
#include "editors/KVMultiActionDelaysConfigWidget.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "settings/KVSpinBox.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// These limits serve both as the boxes' range and as the clamp in setMultiActionDelays(), so the
// two cannot drift apart.
const int kMinimum = 1;
const int kMaximum = 5000;

const char *kBoxStyle =
    "QSpinBox { color: white; background-color: rgb(85, 85, 85); border-radius: 3px; }"
    "QSpinBox::up-button, QSpinBox::down-button { background-color: rgb(85, 85, 85); border-width: 2px; }"
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover { background-color: rgb(100, 100, 100); }"
    "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background-color: rgb(90, 90, 90); }"
    "QSpinBox::up-arrow { image: url(:/images/arrow_up_icon.png); }"
    "QSpinBox::down-arrow { image: url(:/images/arrow_down_icon.png); }";

QLabel *icon(QWidget *parent, const QString &picture, const QString &tip)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(50, 24);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(picture));
    label->setToolTip(tip);
    return label;
}

KVSpinBox *delayBox(QWidget *parent, int value)
{
    auto *box = new KVSpinBox(parent);
    // Both boxes get this name, so a search by object name cannot tell them apart; the class's
    // accessors can.
    box->setObjectName(QStringLiteral("clickDelaySpinBox"));
    // Must come before setValue(): a QSpinBox normally ends at 99, which would cut the starting
    // value 100 down to 99.
    box->setRange(kMinimum, kMaximum);
    box->setSingleStep(1);
    box->setValue(value);
    box->setPrefix(QString());
    box->setSuffix(QStringLiteral(" ms"));
    // Reports a typed number once it is complete. Otherwise typing 250 would report 2, 25 and 250
    // one after the other.
    box->setKeyboardTracking(false);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setFixedHeight(24);
    box->setStyleSheet(QString::fromLatin1(kBoxStyle));
    return box;
}

} // namespace

KVMultiActionDelaysConfigWidget::KVMultiActionDelaysConfigWidget(QWidget *parent)
    : QWidget(parent)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    pressToReleaseIcon = icon(this, QStringLiteral(":/images/keydownup.png"),
                              language->getTranslation(QStringLiteral("MultiactionClickDelayToolTips"),
                                                       QStringLiteral("按键按下到按键释放的延迟")));
    pressToReleaseBox = delayBox(this, 1);
    betweenActionsIcon = icon(this, QStringLiteral(":/images/keykey.png"),
                              language->getTranslation(QStringLiteral("MultiactionKeykeyDelayToolTips"),
                                                       QStringLiteral("两个动作之间的延迟")));
    betweenActionsBox = delayBox(this, 100);

    auto *row = new QHBoxLayout(this);
    row->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(pressToReleaseIcon);
    row->addWidget(pressToReleaseBox);
    row->addSpacing(5);
    row->addWidget(betweenActionsIcon);
    row->addWidget(betweenActionsBox);

    // Connected after the boxes have their starting values, so building the widget emits no
    // delays.
    connect(pressToReleaseBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &KVMultiActionDelaysConfigWidget::onDelaysChanged);
    connect(betweenActionsBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &KVMultiActionDelaysConfigWidget::onDelaysChanged);
}

// The value does not tell which box changed, so both are read. sender() is null when this slot is
// called directly, and then nothing is emitted.
void KVMultiActionDelaysConfigWidget::onDelaysChanged(int value)
{
    Q_UNUSED(value)
    if (sender())
        emit sigDelaysChanged(pressToReleaseBox->value(), betweenActionsBox->value());
}

void KVMultiActionDelaysConfigWidget::setMultiActionDelays(int delay1, int delay2)
{
    // Each box that really changes reports at once. Going from 1 and 100 to 20 and 300 emits (20,
    // 100) and then (20, 300), so a listener briefly sees the new first delay with the old second
    // one.
    pressToReleaseBox->setValue(qBound(kMinimum, delay1, kMaximum));
    betweenActionsBox->setValue(qBound(kMinimum, delay2, kMaximum));
}
