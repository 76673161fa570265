/*
 * Builds the panel that binds the selected profile to an application, and keeps the application
 * selector and the default check box in step. Within this code the identifier "*" marks the
 * default profile, and an empty one means no binding. A change in either control ends in
 * sigAppIdentifierChanged; the selector's slot cuts the check box connection while it adjusts the
 * box, so one choice is not answered by the other control.
 */
#include "profiles/ui/KVProfileConfigurator.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDesktopEntries.h"
#include "profiles/ui/AppIdentifierSelectButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

// One source for this entry, so the item added to the selector and the item selected later carry
// the same translated text.
QString noneText()
{
    return text("None", QStringLiteral("无"));
}

} // namespace

KVProfileConfigurator::KVProfileConfigurator(QWidget *parent)
    : QWidget(parent)
{
    titleLabel = new QLabel(text("SelectScene", QStringLiteral("选择场景")), this);
    titleLabel->setAlignment(Qt::AlignCenter);
    bindingWidget = new QWidget(this);

    const QString software = KVCoreConfiguration::getSoftwareName();
    // Plain replacement fills both placeholders with the same name and copes with a translation
    // that lacks one of them.
    tipsLabel = new QLabel(text("WorkingPrincipleTips",
                                QStringLiteral("当 %1 应用窗口关闭且以下应用程序位于前台时，%2 将自动切换到此场景。"))
                               .replace(QStringLiteral("%1"), software)
                               .replace(QStringLiteral("%2"), software),
                           bindingWidget);
    appLabel = new QLabel(text("App_", QStringLiteral("应用程序：")), bindingWidget);
    appSelectButton = new AppIdentifierSelectButton(bindingWidget);
    appSelectButton->setFixedHeight(24);
    warningIconLabel = new QLabel(bindingWidget);
    warningIconLabel->setFixedSize(32, 32);
    warningIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/warning.png")));
    warningIconLabel->setScaledContents(true);
    warningTextLabel = new QLabel(bindingWidget);
    warningTextLabel->setMinimumHeight(32);
    defaultProfileCheckBox =
        new QCheckBox(text("SetDefaultScene", QStringLiteral("将此场景设置为默认场景")), bindingWidget);
    defaultProfileTipsLabel = new QLabel(
        text("SetDefaultSceneTips", QStringLiteral("如果您尚未设置待定应用程序的场景，则将会显示此场景。")),
        bindingWidget);
    for (QLabel *label : {tipsLabel, warningTextLabel, defaultProfileTipsLabel})
        Utilities::QLabelDisplaysTextAdaptively(label);

    auto *appRow = new QHBoxLayout;
    appRow->addWidget(appLabel, 0);
    appRow->addWidget(appSelectButton, 1);
    auto *warningRow = new QHBoxLayout;
    warningRow->addWidget(warningIconLabel, 0);
    warningRow->addWidget(warningTextLabel, 1);
    auto *bindingLayout = new QVBoxLayout(bindingWidget);
    bindingLayout->setAlignment(Qt::AlignTop);
    bindingLayout->addWidget(tipsLabel, 1);
    bindingLayout->addLayout(appRow, 1);
    bindingLayout->addLayout(warningRow, 1);
    bindingLayout->addWidget(defaultProfileCheckBox, 1);
    bindingLayout->addWidget(defaultProfileTipsLabel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleLabel);
    layout->addWidget(bindingWidget);
    setStyleSheet(QStringLiteral("QWidget{background-color:rgb(45,45,45);}QLabel{color:rgb(150,150,150);}"
                                 "QCheckBox{color:rgb(230,230,230);}"));

    connect(appSelectButton, &AppIdentifierSelectButton::sigOptionsChanged, this,
            &KVProfileConfigurator::onSelectAppIdentifier);
    // The handle is kept because onSelectAppIdentifier drops and renews exactly this connection.
    checkBoxConnection = connect(defaultProfileCheckBox, &QCheckBox::stateChanged, this,
                                 &KVProfileConfigurator::onDefaultProfileCheckBoxStateChanged);
}

// Fills the selector with the none entry first, then the accepted applications in the order given,
// and the "Other..." entry last.
void KVProfileConfigurator::initAppIdentifier(QList<QString> applications)
{
    appSelectButton->addItem(noneText());
    const QString own = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    for (const QString &application : std::as_const(applications)) {
        // A desktop entry needs to be readable, anything else runnable.
        const QFileInfo info(application);
        // A path that does not exist fails either test, so stale entries drop out here.
        if (KVDesktopEntries::isDesktopEntry(application) ? !info.isReadable() : !info.isExecutable())
            continue;
        // The program's own bundle or entry is never offered.
        if (own.contains(QDir::toNativeSeparators(application)))
            continue;
        // An entry that cannot be parsed skips the check below and is still offered.
        DesktopEntry entry;
        if (KVDesktopEntries::isDesktopEntry(application) && KVDesktopEntries::read(application, &entry)) {
            // Compares the directory of the launched program with the running one: with own as
            // /opt/x/bin, an entry that starts /opt/x/bin/x is left out.
            const QString program = QDir::toNativeSeparators(KVDesktopEntries::program(entry));
            if (!program.isEmpty() && QDir::toNativeSeparators(QFileInfo(program).absolutePath()) == own)
                continue;
        }
        appSelectButton->addItem(application);
    }
    appSelectButton->addItem(text("Other...", QStringLiteral("其他...")));
}

// Hides any earlier warning, so it does not carry over to the profile now shown.
void KVProfileConfigurator::showProfileConfigurator(const QString &appIdentifier)
{
    titleLabel->hide();
    warningIconLabel->hide();
    warningTextLabel->hide();
    appSelectButton->setSelectedItem(appIdentifier.isEmpty() ? noneText() : appIdentifier);
    // Called directly to set the check box; it also emits sigAppIdentifierChanged, so listeners
    // hear the profile's own identifier even when it is merely displayed.
    onSelectAppIdentifier(appIdentifier);
    bindingWidget->show();
    // On this device the default option is only hidden; the check box state was still updated
    // above.
    const bool themes = Utilities::getCurrentDevice() == QLatin1String("Keyvane[Q75]");
    defaultProfileCheckBox->setVisible(!themes);
    defaultProfileTipsLabel->setVisible(!themes);
}

void KVProfileConfigurator::showSelectProfileTips()
{
    titleLabel->show();
    bindingWidget->hide();
}

// The warning stays up until showProfileConfigurator runs again; choosing another application does
// not clear it.
void KVProfileConfigurator::onConflictDetected(const QString &text)
{
    warningTextLabel->setText(text);
    warningTextLabel->show();
    warningIconLabel->show();
}

void KVProfileConfigurator::onSelectAppIdentifier(QString appIdentifier)
{
    // Without this, moving from "*" to an application would uncheck the box, whose slot would
    // reset the selector to none and emit an empty identifier before the real one.
    disconnect(checkBoxConnection);
    const bool isDefault = appIdentifier == QLatin1String("*");
    if (defaultProfileCheckBox->isChecked() != isDefault)
        defaultProfileCheckBox->setChecked(isDefault);
    // The new handle must be stored, or the next call could not cut this connection.
    checkBoxConnection = connect(defaultProfileCheckBox, &QCheckBox::stateChanged, this,
                                 &KVProfileConfigurator::onDefaultProfileCheckBoxStateChanged);
    emit sigAppIdentifierChanged(appIdentifier);
}

// Answers a toggle of the box itself. Unchecking falls back to no binding, not to the application
// chosen before the box was checked; a partially checked state changes nothing.
void KVProfileConfigurator::onDefaultProfileCheckBoxStateChanged(int newState)
{
    if (newState == Qt::Checked) {
        appSelectButton->setSelectedItem(QStringLiteral("*"));
        emit sigAppIdentifierChanged(QStringLiteral("*"));
    } else if (newState == Qt::Unchecked) {
        appSelectButton->setSelectedItem(noneText());
        emit sigAppIdentifierChanged(QString());
    }
}
