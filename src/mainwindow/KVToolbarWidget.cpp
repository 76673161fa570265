/*
 * Builds the left-hand bar with the tutorials and settings buttons, whose clicks leave as signals
 * for the owner to connect. The constructor registers the bar as the shared instance and loads the
 * brand's style sheet. The choice of sheet is a static method, so the right bar uses the same one
 * without needing this bar. Several methods take their arguments and do nothing, because the bar
 * has no matching button.
 */
#include "mainwindow/KVToolbarWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

KVToolbarWidget *KVToolbarWidget::instance = nullptr;

namespace {

QPushButton *iconButton(const QString &tipKey, const QString &tipDefault, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(32, 32);
    // The tip is translated once, when the button is made, so a later language change does not
    // alter it.
    button->setToolTip(LanguageUtilities::instance()->getTranslation(tipKey, tipDefault));
    button->setIcon(QIcon(icon));
    return button;
}

} // namespace

KVToolbarWidget::KVToolbarWidget(QPointer<KVUser> user, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(user)
    instance = this;

    // If the resource cannot be opened, the bar simply gets no sheet of its own.
    QFile sheet(styleSheetResource(KVCoreConfiguration::getSoftwareUUID()));
    if (sheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(sheet.readAll()));

    tutorialsButton = iconButton(QStringLiteral("Tutorials"), QStringLiteral("教程"),
                                 QStringLiteral(":/images/question_icon.png"), this);
    // The tutorials button opens the store interface, with "tutorials" naming what to display
    // first.
    connect(tutorialsButton, &QPushButton::clicked, this,
            [this]() { emit sigShowKeyvaneStoreInterface(QStringLiteral("tutorials")); });
    settingButton = iconButton(QStringLiteral("Setting"), QStringLiteral("设置"), QStringLiteral(":/images/setting.png"),
                               this);
    connect(settingButton, &QPushButton::clicked, this, &KVToolbarWidget::sigShowKeyvaneSettingInterface);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->setAlignment(Qt::AlignCenter);
    row->addWidget(tutorialsButton);
    row->addWidget(settingButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    setFixedHeight(50);
}

KVToolbarWidget::~KVToolbarWidget()
{
    // Only the registered bar clears the pointer, so destroying an older one leaves a newer one
    // reachable.
    if (instance == this)
        instance = nullptr;
}

KVToolbarWidget *KVToolbarWidget::GetInstance()
{
    return instance;
}

// Two brands have sheets of their own; any other value, an empty one included, gets the common
// sheet. The comparison is case-sensitive.
QString KVToolbarWidget::styleSheetResource(const QString &softwareUUID)
{
    if (softwareUUID == QLatin1String("BORVIK_DECK"))
        return QStringLiteral(":/qss/ToolbarWidget_BORVIK_DECK.qss");
    if (softwareUUID == QLatin1String("Xalith"))
        return QStringLiteral(":/qss/ToolbarWidget_Xalith.qss");
    return QStringLiteral(":/qss/ToolbarWidget.qss");
}

void KVToolbarWidget::setTutorialsButtonHidden(bool hidden)
{
    tutorialsButton->setHidden(hidden);
}

void KVToolbarWidget::setForumButtonHidden(bool hidden)
{
    Q_UNUSED(hidden)
}

void KVToolbarWidget::setStoreButtonHidden(bool hidden)
{
    Q_UNUSED(hidden)
}

void KVToolbarWidget::onGetUserToken(QPointer<QWebSocket> socket, const QString &token)
{
    Q_UNUSED(socket)
    Q_UNUSED(token)
}

void KVToolbarWidget::mousePressEvent(QMouseEvent *event)
{
    // A press on the bare bar moves the focus here, away from an input field for example.
    setFocus(Qt::OtherFocusReason);
    QWidget::mousePressEvent(event);
}

// Draws the background and border given by the style sheet, which a plain QWidget subclass would
// otherwise leave out.
void KVToolbarWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
