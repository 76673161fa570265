/*
 * Runs a bar of numbered page buttons for a device's main profile and keeps it in step with the
 * "Pages" and "Current" values stored in that profile. A button's place in pageButtons, its
 * "index" property and the position of its id in "Pages" must agree. createButtonAndMenus makes
 * the buttons, and initPageWidget then binds ids to them, creates page profiles for buttons
 * without one, saves, and emits sigPageChanged. Adding, pasting, deleting and the end of a drag
 * change buttons or ids and then go through initPageWidget again.
 */
#include "profiles/ui/KVPages.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/CustomMessageBox.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/DraggableButton.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Marks keys that open a folder; pasting such a key copies the folder its settings point to.
const QString kOpenChild = QStringLiteral("com.brightwell.keyvane.profile.openchild");

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

QString barStyle()
{
    // The KVPages rule colours the bar itself. The button rules are only a starting look, since
    // setClickStyle() and setReleaseStyle() give the page buttons sheets of their own.
    return QStringLiteral("KVPages{background-color:rgb(45,45,45);}"
                          "QPushButton{color:rgb(150,150,150);background-color:rgb(217,217,217);"
                          "border:1px solid rgb(126,126,126);border-radius:5px;outline:none;}"
                          "QPushButton:hover{background-color:rgb(60,60,60);}");
}

QString addButtonStyle()
{
    return QStringLiteral("QPushButton{border:2px groove gray;border-radius:10px;padding:2px 4px;"
                          "font:bold 26px;}"
                          "QPushButton:pressed{border:2px;border-radius:10px;padding:2px 4px;}");
}

QString menuStyle()
{
    return QStringLiteral("QMenu{background-color:#545454;border:1px solid white;padding:0px;}"
                          "QMenu::item{color:white;background-color:transparent;padding:5px 20px;margin:0px;}"
                          "QMenu::item:selected{background-color:#2dabf9;}");
}

// A rectangle of the widget in screen coordinates.
QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

KVPages::KVPages(QWidget *parent)
    : QWidget(parent)
    , pageRowLayout(new QHBoxLayout)
    , barLayout(new QVBoxLayout(this))
{
    pageRowLayout->setContentsMargins(0, 0, 0, 0);
    pageRowLayout->setSpacing(10);
    // A plain QWidget subclass does not draw a style sheet background without this attribute, so
    // the bar's colour depends on it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(barStyle());

    pageMenu = new QMenu(this);
    pageMenu->setStyleSheet(menuStyle());
    deleteAction = new QAction(text("PageDelete", QStringLiteral("页面删除")), this);
    copyAction = new QAction(text("PageCopy", QStringLiteral("页面复制")), this);
    pasteAction = new QAction(text("PagePaste", QStringLiteral("页面粘贴")), this);
    // Paste stays off until copyPage() has run once.
    pasteAction->setEnabled(false);
    pageMenu->addAction(deleteAction);
    pageMenu->addSeparator();
    pageMenu->addAction(copyAction);
    pageMenu->addAction(pasteAction);
}

void KVPages::setCurrentDeviceUUID(const QString &model)
{
    // A main profile that is already known is not dropped here, because resolveMainProfile() asks
    // for the device's profile only while name or path is empty.
    deviceUUID = model;
}

void KVPages::setCurrentDeviceSerialNumber(const QString &serial)
{
    deviceSerialNumber = serial;
}

// ---- The main profile and its pages object ---------------------------------------

void KVPages::resolveMainProfile()
{
    // Settles the main profile in steps: keep a known one, else take the device's configured one,
    // else its first stored profile, else create a new one. Name and path count only as a pair, so
    // if either is missing the lookup goes on.
    if (mainProfileName.isEmpty() || mainProfilePath.isEmpty())
        Utilities::getDeviceConfig(deviceUUID, mainProfileName, mainProfilePath, QString());
    if (!mainProfileName.isEmpty() && !mainProfilePath.isEmpty())
        return;

    KVProfileManager *store = KVProfileManager::instance();
    const QList<ProfileInformation> profiles = store->getProfileInformationList(deviceUUID);
    if (profiles.isEmpty()) {
        const ProfileData created = store->createProfile(deviceUUID, deviceSerialNumber);
        mainProfileName = created.profileName;
        mainProfilePath = created.profilePath;
    } else {
        mainProfileName = profiles.first().profileName;
        mainProfilePath = profiles.first().profilePath;
    }
    // Reached only when the configuration had no complete entry. Saving the choice lets the next
    // lookup find the same profile.
    Utilities::saveDeviceConfig(deviceUUID, mainProfileName, mainProfilePath, QString(), QString());
}

QJsonObject KVPages::getPages()
{
    // The store finds the pages by name and path, so the main profile must be settled before
    // either reading or writing them.
    resolveMainProfile();
    return KVProfileManager::instance()->getProfilePages(mainProfileName, mainProfilePath);
}

void KVPages::updatePages(const QJsonObject &pages)
{
    resolveMainProfile();
    KVProfileManager::instance()->saveProfilePages(pages, mainProfileName, mainProfilePath);
}

QString KVPages::pageFolder(const QString &mainPath, const QString &pageId) const
{
    // The id must be a single folder name, so separators, "." and ".." are refused. For a main
    // path P, the id "A" gives P/profiles/A, while "../A" gives an empty string. Callers have to
    // treat an empty result as no folder.
    if (mainPath.isEmpty() || pageId.isEmpty() || pageId == QLatin1String(".") || pageId == QLatin1String("..")
        || pageId.contains(QLatin1Char('/')) || pageId.contains(QLatin1Char('\\')))
        return QString();
    const QString profiles = QDir::toNativeSeparators(mainPath + "/" + "profiles");
    const QString folder = QDir::toNativeSeparators(profiles + "/" + pageId);
    if (!Utilities::isPathInsideFolder(folder, profiles))
        return QString();
    return folder;
}

// ---- Buttons ----------------------------------------------------------------------

DraggableButton *KVPages::makePageButton(int number)
{
    // Buttons made here take part in dragging and have the page menu. The caller must also add the
    // button to pageButtons, because onPageClicked() and eventFilter() ignore buttons that are not
    // in it.
    auto *button = new DraggableButton(pageRowLayout, this);
    button->setFixedSize(32, 32);
    button->setText(QStringLiteral("%1").arg(number));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    button->setProperty("index", number);
    connect(button, &QPushButton::clicked, this, &KVPages::onPageClicked);
    connect(button, &QWidget::customContextMenuRequested, this, [this, button] { showPageMenu(button); });
    button->installEventFilter(this);
    return button;
}

void KVPages::createButtonAndMenus(int count, bool withMenus)
{
    // This stretch is layout item 0, so page n sits at layout index n. addPage() and
    // swapWhileDragging() rely on that offset. Together with the stretch at the end it centres the
    // row.
    pageRowLayout->addStretch();
    if (!withMenus) {
        // The fixed six-page row: no menu, no "+", no dragging.
        pageTotal = 6;
        for (int i = 1; i <= pageTotal; ++i) {
            auto *button = new DraggableButton(nullptr, this);
            button->setFixedSize(32, 32);
            button->setText(QStringLiteral("%1").arg(i));
            button->setProperty("index", i);
            connect(button, &QPushButton::clicked, this, &KVPages::onPageClicked);
            pageButtons.append(button);
            pageRowLayout->addWidget(button);
        }
    } else {
        // A count of zero or less still gives one page, since the bar must have at least one.
        pageTotal = count > 0 ? count : 1;
        for (int i = 1; i <= pageTotal; ++i) {
            DraggableButton *button = makePageButton(i);
            pageButtons.append(button);
            pageRowLayout->addWidget(button);
        }
        addButton = new QPushButton(QStringLiteral("+"), this);
        addButton->setFixedSize(32, 32);
        addButton->setStyleSheet(addButtonStyle());
        connect(addButton, &QPushButton::clicked, this, &KVPages::addPage);
        pageRowLayout->addWidget(addButton);
    }
    pageRowLayout->addStretch();

    // The row layout and the spacing below it join the bar only once, so the buttons can be
    // cleared and created again without placing the row twice.
    if (!rowPlaced) {
        barLayout->addLayout(pageRowLayout);
        rowPlaced = true;
    }
    if (!spacingAdded) {
        barLayout->addSpacing(15);
        spacingAdded = true;
    }
}

void KVPages::clearPageLayout()
{
    // takeAt() hands over the layout item but not its widget, so the two are deleted separately.
    // Stretches have no widget.
    while (QLayoutItem *item = pageRowLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
    // The list and addButton would otherwise keep pointing to deleted buttons.
    pageButtons.clear();
    addButton = nullptr;
}

void KVPages::renumberButtons()
{
    // Brings index and label back in line with the list position. The page ids are not touched;
    // initPageWidget() binds those afterwards.
    for (int i = 0; i < pageButtons.size(); ++i) {
        pageButtons.at(i)->setProperty("index", i + 1);
        pageButtons.at(i)->setText(QStringLiteral("%1").arg(i + 1));
    }
}

// ---- Binding pages ----------------------------------------------------------------

void KVPages::initPageWidget(QJsonObject pages)
{
    // An empty object means the stored pages are to be read. A filled one is used as passed, with
    // changes not yet saved, but the main profile must still be settled for the calls below.
    if (pages.isEmpty())
        pages = getPages();
    else
        resolveMainProfile();
    QJsonArray ids = pages.value(QLatin1String("Pages")).toArray();
    KVProfileManager *store = KVProfileManager::instance();
    const int buttons = int(pageButtons.size());

    // With no stored pages the main profile itself becomes page 1 and current, and each further
    // button gets a new page profile. For the fixed row of six buttons that means five new ones,
    // at positions 2 to 6.
    if (ids.isEmpty()) {
        pagePositions.clear();
        currentPageId = mainProfileName;
        pages.insert(QStringLiteral("Current"), currentPageId);
        ids.append(mainProfileName);
        if (buttons > 0)
            pageButtons.first()->setProperty("PageID", mainProfileName);
        pagePositions.insert(mainProfileName, 1);
        for (int i = 2; i <= buttons; ++i) {
            const QString id = store->createPageProfile(deviceUUID, mainProfileName, QJsonObject()).profileName;
            ids.append(id);
            pageButtons.at(i - 1)->setProperty("PageID", id);
            pagePositions.insert(id, i);
        }
        currentPageIndex = pagePositions.value(currentPageId, 0);
    } else {
        currentPageId = pages.value(QLatin1String("Current")).toString();
        pagePositions.clear();
        // Ids and buttons may differ in number, so only positions present in both are bound.
        const int bound = qMin(int(ids.size()), buttons);
        for (int i = 1; i <= bound; ++i) {
            const QString id = ids.at(i - 1).toString();
            pageButtons.at(i - 1)->setProperty("PageID", id);
            pagePositions.insert(id, i);
        }
        // Becomes 0 when the current id is not bound to a button.
        currentPageIndex = pagePositions.value(currentPageId, 0);
        // Buttons beyond the stored ids get new page profiles. With two ids and three buttons,
        // page 3 is created here; this is how addPage() obtains its page.
        for (int i = int(ids.size()) + 1; i <= pageTotal && i <= buttons; ++i) {
            const QString id = store->createPageProfile(deviceUUID, mainProfileName, QJsonObject()).profileName;
            ids.append(id);
            pageButtons.at(i - 1)->setProperty("PageID", id);
            pagePositions.insert(id, i);
        }
    }

    // Runs backwards because removing an item shifts those after it. Ids without a name are left
    // out of what is stored.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (ids.at(i).toString().isEmpty())
            ids.removeAt(i);
    }
    pages.insert(QStringLiteral("Pages"), ids);
    // Saved before the signal, so a receiver that reads the pages finds the new state. The signal
    // is sent on each call, even when the current page is the same as before.
    updatePages(pages);
    changedCurrentPageButtonStyle();
    emit sigPageChanged(currentPageId);
}

void KVPages::changedCurrentPageButtonStyle()
{
    for (DraggableButton *button : std::as_const(pageButtons)) {
        // The comparison uses the page id and not the number, so the highlight follows a page that
        // has moved.
        if (button->property("PageID").toString() == currentPageId)
            setClickStyle(button);
        else
            setReleaseStyle(button);
    }
}

void KVPages::setClickStyle(QPushButton *button)
{
    if (!button)
        return;
    button->setStyleSheet(QStringLiteral("QPushButton{color:rgb(45,45,45);background-color:rgb(200,200,200);"
                                         "border:2px solid rgb(71,71,71);border-radius:10px;outline:none;}"));
}

void KVPages::setReleaseStyle(QPushButton *button)
{
    if (!button)
        return;
    button->setStyleSheet(QStringLiteral("QPushButton{color:rgb(150,150,150);background-color:rgb(50,50,50);"
                                         "border:2px solid rgb(71,71,71);border-radius:10px;outline:none;}"
                                         "QPushButton:hover{background-color:rgb(60,60,60);}"));
}

void KVPages::onPageClicked()
{
    // sender() is set only while a button's signal is being handled, so this must not be called
    // directly. The navigation methods use click() for that reason.
    auto *button = qobject_cast<DraggableButton *>(sender());
    if (!button || !pageButtons.contains(button))
        return;
    const QString id = button->property("PageID").toString();
    // Clicking the current page does nothing, which also covers stepping through a bar with a
    // single page.
    if (id == currentPageId)
        return;
    currentPageId = id;
    changedCurrentPageButtonStyle();
    QJsonObject pages = getPages();
    pages.insert(QStringLiteral("Current"), currentPageId);
    resolveMainProfile();
    KVProfileManager *store = KVProfileManager::instance();
    // Unlike updatePages(), a page change hands over the new values first and asks for the file
    // write only after the signal.
    store->keepProfilePages(pages, mainProfileName, mainProfilePath);
    emit sigPageChanged(currentPageId);
    // The keys show the page first; its manifest notes it right after.
    store->writeProfileSoon(mainProfileName, mainProfilePath);
    currentPageIndex = button->property("index").toInt();
}

// ---- Navigation -------------------------------------------------------------------

void KVPages::previousPage()
{
    // Looks for the button with the current id and clicks its neighbour, wrapping from the first
    // page to the last. If no button has the current id, nothing happens.
    for (int i = 0; i < pageButtons.size(); ++i) {
        if (pageButtons.at(i)->property("PageID").toString() != currentPageId)
            continue;
        (i == 0 ? pageButtons.last() : pageButtons.at(i - 1))->click();
        return;
    }
}

void KVPages::nextPage()
{
    // The same walk in the other direction: on page 3 of 3 the next page is page 1.
    for (int i = 0; i < pageButtons.size(); ++i) {
        if (pageButtons.at(i)->property("PageID").toString() != currentPageId)
            continue;
        (i + 1 == pageButtons.size() ? pageButtons.first() : pageButtons.at(i + 1))->click();
        return;
    }
}

void KVPages::gotoPage(int index)
{
    // Page numbers start at 1; numbers outside the row are ignored.
    if (index >= 1 && index <= pageButtons.size())
        pageButtons.at(index - 1)->click();
}

// ---- Page menu --------------------------------------------------------------------

void KVPages::showPageMenu(DraggableButton *button)
{
    // The menu is shared by all page buttons, so the one it was opened on is noted first; delete,
    // copy and paste take their position from it.
    menuButton = button;
    // The actions are told apart by the returned pointer; closing the menu without a choice gives
    // null.
    QAction *chosen = KVKeyInteraction::runMenu(pageMenu, QCursor::pos());
    if (!chosen || !chosen->isEnabled())
        return;
    if (chosen == deleteAction)
        deletePage();
    else if (chosen == copyAction)
        copyPage();
    else if (chosen == pasteAction)
        pastePage();
}

void KVPages::addPage()
{
    if (pageTotal >= maximumPages) {
        CustomMessageBox::showCritical(LanguageUtilities::instance(), this, text("AddFailed", QStringLiteral("添加失败")),
                                       text("AddFailedTip", QStringLiteral("目前只能添加10个")));
        return;
    }
    // The button, the total and the list must be updated before initPageWidget() runs. It then
    // finds one button more than there are ids and creates the page for it: with three pages, the
    // new button is number 4 at layout index 4.
    DraggableButton *button = makePageButton(pageTotal + 1);
    ++pageTotal;
    pageButtons.append(button);
    // Right after the last page button: the leading stretch is item 0.
    pageRowLayout->insertWidget(int(pageButtons.size()), button);
    initPageWidget(QJsonObject());
}

void KVPages::copyPage()
{
    if (!menuButton)
        return;
    pasteAction->setEnabled(true);
    const int position = menuButton->property("index").toInt();
    // The id comes from the stored list by position. A position outside it gives an empty id, and
    // then no folder and no keys are copied.
    const QString pageId = getPages().value(QLatin1String("Pages")).toArray().at(position - 1).toString();

    KVProfileManager *store = KVProfileManager::instance();
    const QString mainFolder = store->getAllPageKVProfilePaths().value(0);
    copiedMainPath = mainFolder;
    // The first case covers the main profile, whose keys are in the main folder itself; other
    // pages have a folder below "profiles".
    if (pageId == mainProfileName)
        copiedPagePath = QDir::toNativeSeparators(mainFolder);
    else
        copiedPagePath = pageFolder(mainFolder, pageId);
    // The keys are captured now, so later edits of the page do not change what is pasted. Its
    // pictures are read from copiedPagePath only when pasting.
    copiedActions = copiedPagePath.isEmpty()
                        ? QJsonObject()
                        : store->getProfileData(pageId, copiedPagePath).doc.object().value(QLatin1String("Actions"))
                              .toObject();
}

QJsonObject KVPages::pastedActions(const QJsonObject &actions)
{
    // Action kinds whose own "Actions" array needs new ids as well.
    static const QStringList nestingKinds = {
        QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
        QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
    };
    KVProfileManager *store = KVProfileManager::instance();
    QJsonObject result;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        QJsonObject action = it.value().toObject();
        // Each pasted key gets a new id, so the copy and the original do not share one.
        action.insert(QStringLiteral("ActionID"), store->getTheUniqueActionID());
        if (action.value(QLatin1String("UUID")).toString() == kOpenChild) {
            QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
            const QString source = settings.value(QLatin1String("ProfileUUID")).toString();
            if (!source.isEmpty()) {
                // The pasted folder key opens a copy of its folder, never the original.
                const QString copy = store->getNewKVProfileName(mainProfileName);
                // Both steps have to work: a new name must be available and the folder must be
                // copied under it.
                const bool copied = !copy.isEmpty()
                                    && store->pasteFolderActionKVProfile(copiedMainPath, source, mainProfilePath,
                                                                         copy);
                if (!copied) {
                    if (!copy.isEmpty())
                        QDir().rmdir(pageFolder(mainProfilePath, copy));
                    qWarning().noquote() << "Page paste: the folder of a key could not be copied:" << source;
                }
                // If copying fails, the id is emptied, so the pasted key does not open the folder
                // of the original.
                settings.insert(QStringLiteral("ProfileUUID"), copied ? copy : QString());
                action.insert(QStringLiteral("Settings"), settings);
            }
        } else if (action.value(QLatin1String("Actions")).isArray()
                   && nestingKinds.contains(action.value(QLatin1String("UUID")).toString())) {
            QJsonArray items = action.value(QLatin1String("Actions")).toArray();
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                item.insert(QStringLiteral("ActionID"), store->getTheUniqueActionID());
                // QJsonArray and QJsonObject hand out copies, so each changed item has to be
                // written back; the same holds for "Settings" and "Actions" around it.
                items.replace(i, item);
            }
            action.insert(QStringLiteral("Actions"), items);
        }
        result.insert(it.key(), action);
    }
    return result;
}

void KVPages::pastePage()
{
    if (!menuButton)
        return;
    if (pageTotal >= maximumPages) {
        CustomMessageBox::showCritical(LanguageUtilities::instance(), this, text("AddFailed", QStringLiteral("添加失败")),
                                       text("AddFailedTip", QStringLiteral("目前只能添加10个")));
        return;
    }
    const int position = menuButton->property("index").toInt();
    QJsonObject pages = getPages();
    currentPageId = pages.value(QLatin1String("Current")).toString();

    KVProfileManager *store = KVProfileManager::instance();
    // The profile is created first, because its new id and path are needed for the page list and
    // the pictures below.
    const ProfileData created = store->createPageProfile(deviceUUID, mainProfileName, pastedActions(copiedActions));

    DraggableButton *button = makePageButton(pageTotal + 1);
    ++pageTotal;
    const qsizetype at = pageButtons.indexOf(menuButton.data()) + 1;
    pageButtons.insert(at, button);
    pageRowLayout->insertWidget(pageRowLayout->indexOf(menuButton.data()) + 1, button);

    QJsonArray ids = pages.value(QLatin1String("Pages")).toArray();
    // The new id takes the position of the clicked page, which moves one place on. With A B C and
    // the menu opened on page 2, the result is A, new, B, C. The buttons are bound to this order
    // again below.
    ids.insert(qBound(qsizetype(0), qsizetype(position - 1), ids.size()), created.profileName);
    pages.insert(QStringLiteral("Pages"), ids);

    // Pictures go across unchanged, byte for byte.
    if (!created.profileName.isEmpty() && !copiedPagePath.isEmpty()) {
        const QDir source(QDir::toNativeSeparators(copiedPagePath + "/" + "Images"));
        const QString target = QDir::toNativeSeparators(created.profilePath + "/" + "Images");
        const QStringList pictures =
            source.entryList({"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif"}, QDir::Files | QDir::NoSymLinks);
        for (const QString &picture : pictures) {
            // The folder is made only once there is a picture to copy, so a page without pictures
            // gets none from here.
            if (!QDir().mkpath(target))
                break;
            // QFile::copy() does not overwrite, so a picture already present under that name is
            // kept.
            QFile::copy(source.filePath(picture), QDir::toNativeSeparators(target + "/" + picture));
        }
    }

    // Numbers first, then ids: the pages object holds an id that is not stored yet, and
    // initPageWidget() both binds and saves it.
    renumberButtons();
    initPageWidget(pages);
}

void KVPages::deletePage()
{
    if (!menuButton)
        return;
    QJsonObject pages = getPages();
    QJsonArray ids = pages.value(QLatin1String("Pages")).toArray();
    // The last page cannot be deleted, which also guarantees that ids.first() exists further down.
    if (ids.size() <= 1) {
        CustomMessageBox::showCritical(LanguageUtilities::instance(), this,
                                       text("DeleteFailed", QStringLiteral("删除失败")),
                                       text("DeleteFailedTip", QStringLiteral("至少留存一个")));
        return;
    }
    const int position = menuButton->property("index").toInt();
    if (position < 1 || position > ids.size())
        return;
    const QString pageId = ids.at(position - 1).toString();
    // If the page is the main profile, only its id leaves the list, because that profile also
    // holds the page list. For another page the id must form a valid folder name before the store
    // is asked to delete it.
    if (pageId != mainProfileName && !pageFolder(mainProfilePath, pageId).isEmpty())
        KVProfileManager::instance()->deletePageProfile(pageId, mainProfileName);

    ids.removeAt(position - 1);
    pages.insert(QStringLiteral("Pages"), ids);

    DraggableButton *button = pageButtons.value(position - 1);
    if (button) {
        pageButtons.removeAt(position - 1);
        pageRowLayout->removeWidget(button);
        // Deletion is deferred because this runs from the button's own context menu signal. Hiding
        // it makes it disappear at once.
        button->deleteLater();
        button->hide();
    }
    // Deleting the current page makes the first remaining one current: with A B C and B current,
    // removing B leads to A. Otherwise "Current" stays, and initPageWidget() works out its new
    // position.
    if (position == currentPageIndex) {
        currentPageIndex = 1;
        pages.insert(QStringLiteral("Current"), ids.first().toString());
    }
    renumberButtons();
    --pageTotal;
    initPageWidget(pages);
}

// ---- Dragging ---------------------------------------------------------------------

void KVPages::swapWhileDragging(DraggableButton *dragged)
{
    DraggableButton *target = nullptr;
    const QRect draggedRect = globalRect(dragged);
    for (DraggableButton *button : std::as_const(pageButtons)) {
        if (button == dragged)
            continue;
        const QRect cover = draggedRect.intersected(globalRect(button));
        // The overlap must be at least half the button's width to count as a target, which is 16
        // of 32 pixels. Rectangles that do not meet count as 0.
        const int width = cover.isValid() ? cover.width() : 0;
        if (width >= button->width() / 2) {
            target = button;
            break;
        }
    }
    if (!target)
        return;

    const int i = pageRowLayout->indexOf(target);
    const int j = pageRowLayout->indexOf(dragged);
    if (i < 0 || j < 0)
        return;
    // Swaps the two by taking each out and putting it in the other's place. With A at 1, the
    // dragged B at 2 and the target C at 3, the first pair gives A C B and the second leaves B at
    // 3.
    pageRowLayout->removeWidget(target);
    pageRowLayout->insertWidget(j, target);
    pageRowLayout->removeWidget(dragged);
    pageRowLayout->insertWidget(i, dragged);
    // Layout indexes are one higher than list indexes because of the leading stretch.
    if (i >= 1 && j >= 1 && i <= pageButtons.size() && j <= pageButtons.size())
        pageButtons.swapItemsAt(i - 1, j - 1);

    QJsonObject pages = getPages();
    QJsonArray ids = pages.value(QLatin1String("Pages")).toArray();
    // The ids are swapped along with the buttons and saved directly. initPageWidget() is left for
    // the release, so no page change is signalled while dragging.
    if (i <= ids.size() && j <= ids.size() && !ids.at(i - 1).isNull() && !ids.at(j - 1).isNull()) {
        const QJsonValue first = ids.at(i - 1);
        ids.replace(i - 1, ids.at(j - 1));
        ids.replace(j - 1, first);
        pages.insert(QStringLiteral("Pages"), ids);
        KVProfileManager::instance()->saveProfilePages(pages, mainProfileName, mainProfilePath);
    }
}

bool KVPages::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<DraggableButton *>(watched);
    if (!button || !pageButtons.contains(button))
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::MouseMove) {
        if (button->isDragging() && !pageButtons.isEmpty())
            swapWhileDragging(button);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Runs for a plain click as well as after a drag. The filter sees the release before the
        // button does, so the numbers are already right when a click reaches onPageClicked().
        button->setDragging(false);
        renumberButtons();
        initPageWidget(QJsonObject());
        // Asks for a new layout pass, which places the buttons by their position in the row.
        pageRowLayout->update();
    }
    // The event is passed on, so that the button still handles its own moves and clicks.
    return false;
}

void KVPages::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
