/*
 * Builds the on-screen picture of a device from its model name. initWidget creates mainLayout,
 * picks one family builder by exact name and then adds the shared panels. The builders create
 * their keys through makeKey, which also registers them in keySlots, so the order of creation is
 * the order in which the event code visits the keys. Each builder arranges its keys in layouts of
 * its own and hands the finished part to addFamilyPart, which needs mainLayout to exist already.
 */
#include "canvas/KVDeviceDisplayWidget.h"

#include "canvas/KVFunctionButton.h"
#include "canvas/KVGifDisplayLabel.h"
#include "canvas/KVGifDisplayUpdateWindow.h"
#include "canvas/KVKnobBackground.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVRadioButton.h"
#include "settings/KVScreensaverLabel.h"
#include "settings/KVScreensaverUpdateWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by the views of the whole process: the first keyboard view built without paletteEveryView
// sets it, and later views of that kind then get no palette keys.
bool paletteKeysBuilt = false;

// The %1 is the corner radius that darkPanel fills in. The 2px border takes 4 pixels off the width
// and the height, which the panel sizes below allow for.
const char *kDarkPanel = "QWidget {    border-width: 2px; border-style: solid; border-color: rgb(71, 71, 71); "
                         "border-radius: %1;   padding: 0px;   background-color: rgb(20, 20, 20);}";
const char *kRaisedPanel = "QWidget { background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, "
                           "stop:0 #4F4E52, stop:1 #5B5B5E); }";
const char *kModeButtonStyle = "QPushButton {  color: rgb(255, 255, 255); background-color: rgb(50, 50, 50); border: "
                               "1px solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px; padding: 5px;}"
                               "QPushButton:hover { background-color: rgb(60, 60, 60); }"
                               "QPushButton:focus { outline: none; }";
const char *kSwitchStyle = "QPushButton {   color: rgb(255, 255, 255);   background-color: rgb(45, 45, 45);   border: "
                           "1px solid rgb(71, 71, 71);   border-radius: 5px 5px 0px 0px;}"
                           "QPushButton:hover { background-color: rgb(60, 60, 60); }"
                           "QPushButton:focus { outline: none; }";

QString uiText(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

// The comparison is exact and case-sensitive, so a name that also occurs with a trailing space
// needs an entry of its own in the list.
bool listed(const QString &model, std::initializer_list<const char *> models)
{
    for (const char *m : models) {
        if (model == QLatin1String(m))
            return true;
    }
    return false;
}

// Returns a layout without a parent. The caller has to pass it to setLayout or addLayout, which
// gives it an owner. With centred false the default alignment stays, and with noMargins false the
// style's margins stay.
template<typename Box>
Box *box(int spacing, bool centred = true, bool noMargins = false)
{
    auto *layout = new Box;
    layout->setSpacing(spacing);
    if (centred)
        layout->setAlignment(Qt::AlignCenter);
    if (noMargins)
        layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The pictures of the keyboard-like panel live next to the executable.
QString coreConfigurationPicture(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CoreConfiguration/") + name;
}
} // namespace

// Besides creating the key it does two things the rest of the view relies on. The event filter
// brings presses and drops on the key to eventFilter, and the entry in keySlots makes the key take
// part in plugin events and in the published keypad face. A null parent falls back to the view.
// The location is the device's own number, so callers translate a grid index first where the model
// needs it.
KVActionCanvasLabel *KVDeviceDisplayWidget::makeKey(QWidget *parent, int location, int width, int height,
                                                    const QString &controller)
{
    auto *key = new KVActionCanvasLabel(device, parent ? parent : this);
    key->setLocation(location);
    key->setFixedSize(width, height);
    key->setController(controller);
    key->installEventFilter(this);
    keySlots.append(key);
    return key;
}

// Wraps a widget in a round background that centres it. Ownership of the child passes to the
// backdrop, even if the child was created with the view as its parent.
QWidget *KVDeviceDisplayWidget::makeKnobBackdrop(int size, QWidget *child)
{
    auto *backdrop = new KVKnobBackground(knobBackgroundColour, this);
    backdrop->setFixedSize(size, size);
    auto *layout = box<QHBoxLayout>(0, true, true);
    layout->addWidget(child, 0, Qt::AlignCenter);
    backdrop->setLayout(layout);
    // setLayout already makes the widgets of a layout children of its host; this check guarantees
    // the parent in any case.
    if (child->parent() != backdrop)
        child->setParent(backdrop);
    return backdrop;
}

// A backdrop with a plain grey face instead of a key. It never enters keySlots, so it gets no
// plugin events. The face starts without a parent and is adopted by makeKnobBackdrop; 51 pixels
// inside 64 leave a ring of about 6.
QWidget *KVDeviceDisplayWidget::makeDecorativeBackdrop()
{
    auto *face = new QWidget;
    face->setFixedSize(51, 51);
    face->setStyleSheet(QStringLiteral("QWidget { border: none; background-color: rgb(71, 71, 71); border-radius: 24px; }"));
    return makeKnobBackdrop(64, face);
}

// The size includes the border of kDarkPanel. Three keys of 64 with two gaps of 16 need 224
// pixels, and the border makes it 228; across, 64 + 4 gives 68.
QWidget *KVDeviceDisplayWidget::darkPanel(int width, int height, const QString &radius)
{
    auto *panel = new QWidget(this);
    panel->setFixedSize(width, height);
    panel->setStyleSheet(QString::fromLatin1(kDarkPanel).arg(radius));
    return panel;
}

void KVDeviceDisplayWidget::addFamilyPart(QLayout *part)
{
    mainLayout->addLayout(part);
}

void KVDeviceDisplayWidget::addFamilyPart(QWidget *part)
{
    mainLayout->addWidget(part);
}

void KVDeviceDisplayWidget::initWidget(const QString &model, DisplayDirection direction)
{
    this->model = model;
    // Dropped so that publishKeypadFace looks the name up again for the new model instead of
    // reusing the cached one.
    keypadFaceName.clear();
    // Created ahead of the family builders, since addFamilyPart appends to it and two of them also
    // add a closing stretch.
    mainLayout = box<QHBoxLayout>(0);
    mainLayout->addStretch();

    // One branch at most runs. A name found in none of the lists gets no family part but still the
    // shared panels, while an empty name counts as a knob model with scene buttons. The direction
    // is stored only in the branches that assign it, and there before the builder is called.
    if (listed(model, {"Keyvane[Q48]", "Q48Y7", "Q48Y7E", "LK-E746", "Keyvane[Q48Y6]", "FerrixPro", "TQ-736",
                       "PadUnitOptic48", "JolvikOne", "Vt8", "GW84", "JQWQ48-ARA", "JQWQ48_O", "Keyvane[Q67]", "PIRO",
                       "LP4IN7"})) {
        buildKeypadFamily(model);
    } else if (listed(model, {"Keyvane[Q48S]", "E749B", "Q48S-R", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE",
                              "HW876", "PadUnitOptic47", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47",
                              "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA"})) {
        this->direction = direction;
        buildStripFamily(model, false);
    } else if (model == QLatin1String("LP4IN7-3")) {
        this->direction = direction;
        buildStripFamily(model, true);
    } else if (model == QLatin1String("LP-6")) {
        this->direction = direction;
        buildTallFamily(model);
    } else if (listed(model, {"Jm46", "RASTEL", "HESTRIC", "PNX74", "TIB46"})) {
        buildKeyboardFamily(model, false);
    } else if (model == QLatin1String("Jm-46")) {
        buildKeyboardFamily(model, true);
    } else if (listed(model, {"Keyvane[Q64]", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "JQWQ64_GAVRIN"})) {
        buildFiveRowFamily(model);
    } else if (listed(model, {"Vorsk-Wb5", "Vorsk-Wb5 ", "Vorsk-Wb5E", "Vorsk-Wb5E "})) {
        buildKnobFamily(model, false);
    } else if (listed(model, {"", "YR48", "PELTRIXDIALY8", "E742B", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "GW79",
                              "Zt16", "Zt16E", "Zt16R", "Zt16Y8", "Zt16EY8", "Zt16RY8", "FerrixProKB"})) {
        buildKnobFamily(model, true);
    } else if (listed(model, {"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"})) {
        this->direction = direction;
        buildTouchStripFamily(model, true);
    } else if (model == QLatin1String("EW_H387")) {
        this->direction = direction;
        buildTouchStripFamily(model, false);
    } else if (model == QLatin1String("Vorsk-Wb2")) {
        buildSixColumnFamily(model);
    } else if (model == QLatin1String("Vorsk-Wb7")) {
        buildCompactFamily(model);
    } else if (listed(model, {"Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8"})) {
        buildModeFamily(model);
    } else if (model == QLatin1String("LOMENDI")) {
        buildKeyboardPanelFamily(model);
    }

    buildSharedPanels(model);
}

// 3 x 5 keys of 76 x 76.
void KVDeviceDisplayWidget::buildKeypadFamily(const QString &model)
{
    // Keys are counted row by row from 0 to 14, so row 1, column 2 is index 7. mapToDeviceLocation
    // turns that index into the number the model itself uses, which may differ between models with
    // the same picture.
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            const int index = row * 5 + column;
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, index), 76, 76, "Keypad"), row,
                            column, Qt::AlignCenter);
        }
    }
    addFamilyPart(grid);
}

// 3 x 5 keys of 64 x 64 and a column of three information keys.
void KVDeviceDisplayWidget::buildStripFamily(const QString &model, bool reversed)
{
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            // For the reversed model, 16 - mapped runs the numbers 1 to 15 backwards: 1 becomes
            // 15, 8 stays 8 and 15 becomes 1. This holds only while the mapped numbers lie in 1 to
            // 15.
            const int mapped = Utilities::mapToDeviceLocation(model, row * 5 + column);
            grid->addWidget(makeKey(this, reversed ? 16 - mapped : mapped, 64, 64, "Keypad"), row, column,
                            Qt::AlignCenter);
        }
    }
    QWidget *strip = darkPanel(68, 228);
    auto *stripBox = box<QVBoxLayout>(16, true, true);
    // The information keys have fixed device numbers that follow the 15 keypad keys, so they are
    // not mapped. Their order turns round together with the grid and with the side on which the
    // strip stands.
    const QList<int> raw = reversed ? QList<int>{18, 17, 16} : QList<int>{16, 17, 18};
    for (int location : raw)
        stripBox->addWidget(makeKey(strip, location, 64, 64, "Information"), 0, Qt::AlignCenter);
    strip->setLayout(stripBox);

    auto *part = box<QHBoxLayout>(16);
    part->addStretch();
    // The strip is already built with its keys; only its place differs. The stretches on both
    // sides keep grid and strip together when the view is wider than they need.
    if (reversed) {
        part->addWidget(strip);
        part->addLayout(grid);
    } else {
        part->addLayout(grid);
        part->addWidget(strip);
    }
    part->addStretch();
    addFamilyPart(part);
}

// 5 x 3 keys of 64 x 64 under a row of three information keys.
void KVDeviceDisplayWidget::buildTallFamily(const QString &model)
{
    // Three keys to a row, so the index is row * 3 + column: row 4, column 2 gives 14, the last
    // key.
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column)
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, row * 3 + column), 64, 64, "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    // The side strip of buildStripFamily laid flat: 3 * 64 + 2 * 16 + 4 for the border makes 228
    // wide and 68 high. The keys get the strip as parent, so they move and hide with it.
    QWidget *strip = darkPanel(228, 68);
    auto *stripBox = box<QHBoxLayout>(16, true, true);
    for (int location : {16, 17, 18})
        stripBox->addWidget(makeKey(strip, location, 64, 64, "Information"), 0, Qt::AlignCenter);
    strip->setLayout(stripBox);

    auto *part = box<QVBoxLayout>(8);
    part->addStretch();
    part->addWidget(strip, 0, Qt::AlignCenter);
    part->addLayout(grid);
    part->addStretch();
    addFamilyPart(part);
}

// 3 x 2 keys and the nine keys of the default-action palette.
void KVDeviceDisplayWidget::buildKeyboardFamily(const QString &model, bool paletteEveryView)
{
    // The flag picks both the key size and the life of the palette: 52 pixels with a palette in
    // each view, or 45 pixels with one palette for the process.
    const int size = paletteEveryView ? 52 : 45;
    auto *grid = box<QGridLayout>(20);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, row * 2 + column), size, size,
                                    "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    // With paletteEveryView the static flag is neither read nor changed, so such a view does not
    // use up the one palette of the other models.
    if (paletteEveryView || !paletteKeysBuilt) {
        if (!paletteEveryView)
            paletteKeysBuilt = true;
        const int paletteSize = paletteEveryView ? 52 : 55;
        // Indexes 0 to 5 belong to the grid above, so the palette goes on at 6 and ends at 14,
        // nine keys in all.
        for (int index = 6; index <= 14; ++index) {
            KVActionCanvasLabel *key =
                makeKey(this, Utilities::mapToDeviceLocation(model, index), paletteSize, paletteSize, "Keypad");
            // Takes back the entry makeKey has just appended, which keeps palette keys out of the
            // plugin events and the published face. It has to follow makeKey directly; with
            // another key made in between, the wrong entry would go.
            keySlots.removeLast();
            key->setObjectName(QStringLiteral("DefaultAction"));
            // The palette keys are put into no layout here. They stay hidden children of the view
            // and are reached through paletteKeys.
            key->hide();
            // Keys of the shared palette refuse drops, so dragging cannot change what they offer.
            // The last of them is marked "multi" through a property.
            if (!paletteEveryView) {
                key->setAcceptDrops(false);
                if (index == 14)
                    key->setProperty("plugin", QStringLiteral("multi"));
            }
            paletteKeys.append(key);
        }
    }
    addFamilyPart(grid);
}

// 5 x 3 keys of 64 x 64.
void KVDeviceDisplayWidget::buildFiveRowFamily(const QString &model)
{
    // The same index rule as in buildTallFamily, row * 3 + column, but without an information
    // strip.
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column)
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, row * 3 + column), 64, 64, "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    addFamilyPart(grid);
}

// Keys of 76 x 76 (three rows, or two rows over three scene buttons) beside three knobs.
void KVDeviceDisplayWidget::buildKnobFamily(const QString &model, bool sceneButtons)
{
    const int rows = sceneButtons ? 2 : 3;
    auto *grid = box<QGridLayout>(20);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Without scene buttons the third row takes indexes 9 to 11 rather than 6 to 8. Row 1,
            // column 2 is thus 5, and the next key, row 2, column 0, is 9. With scene buttons only
            // the two rows 0 to 5 exist.
            const int index = (!sceneButtons && row == 2) ? 9 + column : row * 3 + column;
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, index), 76, 76, "Keypad"), row,
                            column, Qt::AlignCenter);
        }
    }
    auto *keyBox = box<QVBoxLayout>(20, false);
    keyBox->addLayout(grid);
    if (sceneButtons) {
        auto *scenes = box<QHBoxLayout>(20, false);
        const QStringList pictures = {":/images/previousScene.jpg", ":/images/defaultScene.jpg",
                                      ":/images/nextScene.jpg"};
        // These two models show the scene pictures as plain labels, drawn by style sheet; the
        // others get KVFunctionButton objects. The radius of 38 is half of 76, which makes a full
        // circle.
        if (model == QLatin1String("UX27Wb5") || model == QLatin1String("UX27Wb5Y8")) {
            const QStringList styles = {
                "border-radius: 38px;  border-image:  url(:/images/previousScene.jpg)",
                "border-radius: 38px;   border-image:  url( :/images/defaultScene.jpg)",
                "border-radius: 38px;  background-image: url(:/images/nextScene.jpg)"};
            for (const QString &style : styles) {
                auto *label = new QLabel(this);
                label->setFixedSize(76, 76);
                label->setStyleSheet(style);
                label->show();
                scenes->addWidget(label);
            }
        } else {
            for (const QString &picture : pictures) {
                auto *button = new KVFunctionButton(picture, this);
                button->setFixedSize(76, 76);
                button->show();
                scenes->addWidget(button);
            }
        }
        keyBox->addLayout(scenes);
    }

    auto *bigKnobBox = box<QHBoxLayout>(0, false);
    bigKnobBox->addStretch();
    // The knobs carry the device numbers 7, 8 and 9 directly, without mapToDeviceLocation. They
    // are made after the keypad keys and therefore follow them in keySlots.
    KVActionCanvasLabel *big = makeKey(this, 7, 112, 112, "Knob");
    // The backdrop shows as a ring around the key: (140 - 112) / 2 = 14 pixels here, and (76 - 60)
    // / 2 = 8 for the small knobs.
    bigKnobBox->addWidget(makeKnobBackdrop(140, big));
    bigKnobBox->addStretch();
    auto *smallKnobBox = box<QHBoxLayout>(0, false);
    smallKnobBox->addStretch();
    for (int location : {8, 9}) {
        KVActionCanvasLabel *knob = makeKey(this, location, 60, 60, "Knob");
        smallKnobBox->addWidget(makeKnobBackdrop(76, knob));
    }
    smallKnobBox->addStretch();
    auto *knobBox = box<QVBoxLayout>(0);
    knobBox->addLayout(bigKnobBox);
    knobBox->addLayout(smallKnobBox);

    auto *part = box<QHBoxLayout>(32, false);
    part->addLayout(keyBox);
    part->addLayout(knobBox);
    addFamilyPart(part);
}

// 2 x 5 keys of 64 x 64 over a touch strip of four segments and four knob backdrops.
void KVDeviceDisplayWidget::buildTouchStripFamily(const QString &model, bool wideStrip)
{
    // Two rows of five use indexes 0 to 9; the four touch segments go on with 10 to 13 and are
    // registered as "Knob", not "Keypad".
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, row * 5 + column), 64, 64, "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    // The segments have to fit inside the strip. Wide ones need 4 * 100 + 3 * 4 = 412 of 420
    // pixels, narrow ones 4 * 64 + 3 * 16 = 304 of 388.
    QWidget *strip = darkPanel(wideStrip ? 420 : 388, 68);
    auto *stripBox = box<QHBoxLayout>(wideStrip ? 4 : 16, true, true);
    for (int index = 10; index <= 13; ++index)
        stripBox->addWidget(makeKey(strip, Utilities::mapToDeviceLocation(model, index), wideStrip ? 100 : 64, 64,
                                    "Knob"),
                            0, Qt::AlignCenter);
    strip->setLayout(stripBox);
    // These stand for the knobs below the strip and are only decoration; the segments above hold
    // the keys that carry the knob actions.
    auto *backdrops = box<QHBoxLayout>(32, true, true);
    for (int i = 0; i < 4; ++i)
        backdrops->addWidget(makeDecorativeBackdrop());

    auto *part = box<QVBoxLayout>(16);
    part->addStretch();
    part->addLayout(grid);
    part->addWidget(strip, 0, Qt::AlignCenter);
    part->addStretch();
    part->addLayout(backdrops);
    addFamilyPart(part);
    // Counterpart of the stretch that initWidget puts in front of the family part.
    mainLayout->addStretch();
}

// Four columns of keys between two knob columns, backdrops on both sides,
// and a row of profile-switch keys.
void KVDeviceDisplayWidget::buildSixColumnFamily(const QString &model)
{
    // Each column holds three keys of 64 with gaps of 16, so the size works out as for the strip
    // of buildStripFamily.
    QWidget *leftKnobs = darkPanel(68, 228);
    QWidget *rightKnobs = darkPanel(68, 228);
    auto *leftBox = box<QVBoxLayout>(16, true, true);
    auto *rightBox = box<QVBoxLayout>(16, true, true);
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 6; ++column) {
            // Six positions to a row, 18 in all. Columns 0 and 5 go to the knob panels and the
            // four between them to the grid, shifted left by one. Row 1, column 5 is index 11 on
            // the right panel, and row 1, column 1 is index 7 in grid column 0.
            const int location = Utilities::mapToDeviceLocation(model, row * 6 + column);
            if (column == 0)
                leftBox->addWidget(makeKey(leftKnobs, location, 64, 64, "Knob"), 0, Qt::AlignCenter);
            else if (column == 5)
                rightBox->addWidget(makeKey(rightKnobs, location, 64, 64, "Knob"), 0, Qt::AlignCenter);
            else
                grid->addWidget(makeKey(this, location, 64, 64, "Keypad"), row, column - 1, Qt::AlignCenter);
        }
    }
    leftKnobs->setLayout(leftBox);
    rightKnobs->setLayout(rightBox);

    // Builds a new column at each call, because a layout or widget can stand in only one place and
    // both sides need one.
    auto backdropColumn = [this] {
        auto *column = box<QVBoxLayout>(16, true, true);
        for (int i = 0; i < 3; ++i) {
            column->addWidget(makeDecorativeBackdrop());
            column->addStretch();
        }
        column->addStretch();
        return column;
    };

    // The switch keys belong to a profile of their own, separate from the keypad. Its name and
    // path are needed twice, for the keys in the loop and for loading the action data at the end.
    KVProfileManager *profiles = KVProfileManager::instance();
    const ProfileData subProfile = profiles->createBtnProfile(model, QString());
    auto *switchRow = box<QHBoxLayout>(32, false);
    // Seven keys with fixed device numbers, past the 18 positions of the grid and the knobs. Their
    // controller "btn" sets them apart from keypad and knob keys.
    for (int location = 20; location <= 26; ++location) {
        KVActionCanvasLabel *key = makeKey(this, location, 32, 32, "btn");
        // Drops are refused, so the user cannot replace the scene switch with another action.
        key->setAcceptDrops(false);
        ActionData action;
        action.Name = QStringLiteral("Scene Shift");
        action.UUID = QStringLiteral("com.brightwell.keyvane.profile.rotate");
        action.Tooltip = QStringLiteral("Switch to another preconfigured scenario");
        action.Icon = QStringLiteral("btn_Vorsk-Wb2");
        action.Controller = QStringLiteral("btn");
        action.State = 0;
        action.SupportedInMultiActions = false;
        action.Settings = QJsonObject{{"DeviceUUID", QString()}, {"ProfileUUID", QString()}};
        action.States = QJsonArray{QJsonObject{{"Image", "Images/btn_switchProfile"}}};
        // Fetched inside the loop, because the seven keys share the same action and differ only in
        // this id and their location.
        action.ActionID = profiles->getTheUniqueActionID();
        key->setActionData(action, false);
        // Name and path tie the key to the sub-profile created above, not to the profile of the
        // keypad keys.
        key->setCurrentProfileName(subProfile.profileName);
        key->setCurrentProfilePath(subProfile.profilePath);
        switchRow->addWidget(key);
    }

    auto *keyRow = box<QHBoxLayout>(16, false);
    keyRow->addWidget(leftKnobs);
    keyRow->addLayout(grid);
    keyRow->addWidget(rightKnobs);
    auto *centre = box<QVBoxLayout>(64, false);
    centre->addLayout(keyRow);
    centre->addLayout(switchRow);

    auto *part = box<QHBoxLayout>(32, false);
    part->addLayout(backdropColumn());
    part->addLayout(centre);
    part->addLayout(backdropColumn());
    addFamilyPart(part);

    // Comes last, when the seven switch keys exist and stand in keySlots beside the others. The
    // data is read back from the sub-profile made above.
    updateActionData(profiles->getProfileData(subProfile.profileName, subProfile.profilePath), true);
}

// Three picture buttons, a strip of three small keys and 5 x 3 keys of 56 x 56.
void KVDeviceDisplayWidget::buildCompactFamily(const QString &model)
{
    auto *buttons = box<QHBoxLayout>(26, false);
    // Each button sits in a column of its own under a stretch, which pushes it down. The two
    // buttons of 40 and the one of 70 thus line up at their lower edge, not at the top.
    for (int size : {40, 40, 70}) {
        auto *column = box<QVBoxLayout>(8, false, true);
        column->addStretch();
        auto *button = new KVFunctionButton(QString(), this);
        button->setFixedSize(size, size);
        button->show();
        column->addWidget(button);
        buttons->addLayout(column);
    }
    // Three keys of 44 with gaps of 24 take 180 of the 192 pixels; in height, 44 plus the border
    // of 4 gives exactly 48.
    QWidget *strip = darkPanel(192, 48, QStringLiteral("6px"));
    auto *stripBox = box<QHBoxLayout>(24, true, true);
    // The strip uses the fixed device numbers 16 to 18, just past the 15 grid keys. The third is
    // registered as a knob, although it looks like the two beside it.
    stripBox->addWidget(makeKey(strip, 16, 44, 44, "Keypad"), 0, Qt::AlignCenter);
    stripBox->addWidget(makeKey(strip, 17, 44, 44, "Keypad"), 0, Qt::AlignCenter);
    stripBox->addWidget(makeKey(strip, 18, 44, 44, "Knob"), 0, Qt::AlignCenter);
    strip->setLayout(stripBox);
    auto *grid = box<QGridLayout>(12);
    // The margin of 20 on the right moves the grid off centre, to the left of the strip above.
    grid->setContentsMargins(0, 0, 20, 0);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column)
            grid->addWidget(makeKey(this, Utilities::mapToDeviceLocation(model, row * 3 + column), 56, 56, "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    auto *part = box<QVBoxLayout>(8, false);
    part->addStretch();
    part->addLayout(buttons);
    part->addWidget(strip, 0, Qt::AlignCenter);
    part->addLayout(grid);
    part->addStretch();
    addFamilyPart(part);
    mainLayout->addStretch();
}

// 3 x 4 keys in a key panel, the screensaver and animation panels and the mode column.
void KVDeviceDisplayWidget::buildModeFamily(const QString &model)
{
    // Holds the two direction buttons in a widget of their own, so that they can be shown or
    // hidden as one. The handlers connected below do nothing while the device is closed.
    switchLeftRightWidget = new QWidget(this);
    switchLeftRightWidget->setStyleSheet(QStringLiteral("QWidget { background-color: transparent;}")
                                         + QString::fromLatin1(kSwitchStyle));
    auto *switchBox = box<QHBoxLayout>(6);
    auto *left = new QPushButton(uiText("Left", QStringLiteral("左边")), switchLeftRightWidget);
    left->setToolTip(uiText("LeftToolTips", QStringLiteral("将设备显示方向切换到左边")));
    auto *right = new QPushButton(uiText("Right", QStringLiteral("右边")), switchLeftRightWidget);
    right->setToolTip(uiText("RightToolTips", QStringLiteral("将设备显示方向切换到右边")));
    for (QPushButton *button : {left, right}) {
        button->setFixedSize(60, 32);
        switchBox->addWidget(button);
    }
    switchLeftRightWidget->setLayout(switchBox);
    connect(left, &QPushButton::clicked, this, &KVDeviceDisplayWidget::onLeftButtonClicked);
    connect(right, &QPushButton::clicked, this, &KVDeviceDisplayWidget::onRightButtonClicked);

    // The keys get this panel as parent instead of the view, so hiding the panel hides the 12 keys
    // with it.
    keyPanel = new QWidget(this);
    keyPanel->setStyleSheet(QStringLiteral("QWidget {background-color: transparent;}"));
    auto *grid = box<QGridLayout>(16);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            grid->addWidget(makeKey(keyPanel, Utilities::mapToDeviceLocation(model, row * 4 + column), 76, 76,
                                    "Keypad"),
                            row, column, Qt::AlignCenter);
    }
    keyPanel->setLayout(grid);

    // Makes either of the two picture panels. Besides returning the panel it sets a member,
    // screensaverLabel or gifLabel, so it has to run once with each value before those labels are
    // used.
    auto makePicturePanel = [this](bool screensaver) {
        auto *panel = new QWidget(this);
        panel->setMaximumHeight(300);
        auto *button = new QPushButton(panel);
        QString style = QString::fromLatin1(kModeButtonStyle);
        if (screensaver) {
            panel->setStyleSheet(QStringLiteral("QWidget { background-color: transparent;}"));
            button->setText(uiText("EditScreensaver", QStringLiteral("编辑屏保")));
            button->setToolTip(uiText("EditScreensaverToolTips", QStringLiteral("点击更换屏保")));
            style.prepend(QStringLiteral("QWidget { background-color: transparent;}"));
        } else {
            button->setText(uiText("EditGif", QStringLiteral("编辑动图")));
            button->setToolTip(uiText("EditGifToolTips", QStringLiteral("点击更换动图")));
        }
        button->setStyleSheet(style);
        QLabel *preview = nullptr;
        if (screensaver) {
            screensaverLabel = new KVScreensaverLabel(panel, false);
            // The text has the placeholders %1 and %2 for width and height, so a translation has
            // to keep both. The picture size of 320 by 240 is that of the file to upload, not of
            // the preview, which is 360 by 230.
            screensaverLabel->setText(
                uiText("ScreensaverToolTips", QStringLiteral("屏保上传注意事项：\r\n1.支持的图片分辨率：%1*%2；\r\n2.支持的图片格式："
                                                         "jpg、jpeg、png；\r\n3.请等待上传进度至100%后再使用；"))
                    .arg(320)
                    .arg(240));
            preview = screensaverLabel;
        } else {
            gifLabel = new KVGifDisplayLabel(panel);
            gifLabel->setText(uiText("GifToolTips", QStringLiteral("动图上传注意事项：\r\n1.支持的动图分辨率：%1*%2；\r\n2.支持的动"
                                                               "图格式：gif；\r\n3.请等待上传进度至100%后再使用；"))
                                  .arg(320)
                                  .arg(240));
            preview = gifLabel;
        }
        preview->setFixedSize(360, 230);
        preview->setAlignment(Qt::AlignCenter);
        auto *layout = box<QVBoxLayout>(4, true, true);
        layout->addWidget(button);
        layout->addWidget(preview, 0, Qt::AlignCenter);
        panel->setLayout(layout);
        // Both handlers have the same signature, so the conditional yields one member pointer and
        // a single connect serves either panel.
        connect(button, &QPushButton::clicked, this,
                screensaver ? &KVDeviceDisplayWidget::onEditScreensaverClicked
                            : &KVDeviceDisplayWidget::onEditGifClicked);
        return panel;
    };
    screensaverPanel = makePicturePanel(true);
    gifPanel = makePicturePanel(false);

    modeColumn = new QWidget(this);
    modeColumn->setStyleSheet(QStringLiteral("QWidget { background-color: transparent;}"));
    modeColumn->setMinimumWidth(100);
    modeColumn->setMaximumHeight(300);
    auto *modeBox = box<QVBoxLayout>(6);
    // Captures the column and its layout by reference and is called only within this method, while
    // both variables are alive.
    auto makeModeButton = [&](const char *key, const QString &defaultText) {
        auto *button = new KVRadioButton(modeColumn);
        button->setText(uiText(key, defaultText));
        button->setMinimumSize(100, 36);
        button->setMaximumHeight(72);
        modeBox->addWidget(button);
        return button;
    };
    screensaverModeButton = makeModeButton("ScreensaverMode", QStringLiteral("屏保模式"));
    keystrokeModeButton = makeModeButton("KeystrokeMode", QStringLiteral("按键模式"));
    gifModeButton = makeModeButton("GifDisplayMode", QStringLiteral("动图模式"));
    // Checked before the toggled signals are connected, so this first choice does not run
    // onModeChanged while the part is still being put together.
    keystrokeModeButton->setChecked(true);
    modeColumn->setLayout(modeBox);
    // toggled fires when a button goes off as well as on, so onModeChanged has to look at the
    // state and not take a call as a new selection.
    for (KVRadioButton *button : {screensaverModeButton, keystrokeModeButton, gifModeButton})
        connect(button, &QAbstractButton::toggled, this, &KVDeviceDisplayWidget::onModeChanged);

    // The switch row and the three panels share one column without spacing or margins, so a hidden
    // one leaves no gap.
    auto *panels = box<QVBoxLayout>(0, true, true);
    panels->addWidget(switchLeftRightWidget);
    panels->addWidget(keyPanel);
    panels->addWidget(screensaverPanel);
    panels->addWidget(gifPanel);
    auto *part = box<QHBoxLayout>(6, true, true);
    part->addLayout(panels);
    part->addWidget(modeColumn);
    addFamilyPart(part);

    // Set on the view itself and inherited by its children. Where a child has its own sheet, as
    // the panels above do, that one wins on conflict.
    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(45, 45, 45); }") + QString::fromLatin1(kSwitchStyle));
}

// 60 keys and 5 knobs of 48 x 48 on a keyboard-like panel.
void KVDeviceDisplayWidget::buildKeyboardPanelFamily(const QString &model)
{
    auto *panel = new QWidget(this);
    panel->setStyleSheet(QStringLiteral("QWidget { background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, "
                                        "y2:0, stop:0 #403F44, stop:1 #47464B); }"));
    // Loaded once and shared by the labels, since QPixmap copies share their data. If the file is
    // missing the pixmap is null, and the labels stay empty but keep their 48 by 48 places.
    const QPixmap keyPicture(coreConfigurationPicture(QStringLiteral("KeyboardKey.png")));
    // Ten plain labels that only draw keys. They are not made by makeKey, so they take no actions
    // and need no device number.
    auto decorativeRow = [&] {
        auto *row = box<QHBoxLayout>(0, false);
        for (int i = 0; i < 10; ++i) {
            auto *key = new QLabel(panel);
            key->setFixedSize(48, 48);
            key->setScaledContents(true);
            key->setPixmap(keyPicture);
            row->addWidget(key);
        }
        return row;
    };
    // Two rows of ten real keys, starting at the given index. raisedPanel(20) covers 20 to 39; its
    // second row, position 3, is 20 + 10 + 3 = 33.
    auto raisedPanel = [&](int first) {
        auto *raised = new QWidget(panel);
        // Only a minimum, so the ten keys of 48 in a row can widen the panel to the 480 pixels and
        // more they need.
        raised->setMinimumSize(98, 98);
        raised->setStyleSheet(QString::fromLatin1(kRaisedPanel));
        auto *layout = new QVBoxLayout(raised);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(1);
        for (int half = 0; half < 2; ++half) {
            auto *row = box<QHBoxLayout>(0, false);
            for (int i = 0; i < 10; ++i) {
                const int index = first + half * 10 + i;
                row->addWidget(makeKey(raised, Utilities::mapToDeviceLocation(model, index), 48, 48, "Keypad"));
            }
            layout->addLayout(row);
        }
        return raised;
    };

    auto *left = box<QVBoxLayout>(16, false);
    left->addStretch();
    auto *brand = new QLabel(panel);
    brand->setFixedSize(200, 50);
    brand->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    brand->setScaledContents(true);
    brand->setPixmap(QPixmap(coreConfigurationPicture(QStringLiteral("LOMENDI.png"))));
    auto *brandRow = box<QHBoxLayout>(0, false);
    brandRow->addWidget(brand);
    brandRow->addStretch();
    left->addLayout(brandRow);
    // Rows of drawn keys stand around the two blocks of real ones; calling the lambda anew makes
    // separate labels for each row.
    left->addLayout(decorativeRow());
    left->addWidget(raisedPanel(0));
    left->addLayout(decorativeRow());
    left->addLayout(decorativeRow());
    left->addWidget(raisedPanel(20));
    left->addLayout(decorativeRow());
    left->addLayout(decorativeRow());

    auto *right = box<QVBoxLayout>(16, false);
    auto *screen = new QLabel(panel);
    screen->setFixedWidth(430);
    screen->setAlignment(Qt::AlignCenter);
    screen->setScaledContents(true);
    screen->setPixmap(QPixmap(coreConfigurationPicture(QStringLiteral("KnobScreen.png"))));
    right->addStretch(1);
    right->addWidget(screen, 0, Qt::AlignCenter);
    right->addStretch(1);
    auto *knobs = box<QHBoxLayout>(24);
    // The knobs take 40 to 44, between the key blocks 0 to 39 on the left and 45 to 64 below. As
    // the blocks are also created in that order, position and index agree in a keySlots that was
    // empty before.
    for (int index = 40; index <= 44; ++index)
        knobs->addWidget(makeKey(panel, Utilities::mapToDeviceLocation(model, index), 48, 48, "Knob"));
    right->addLayout(knobs);
    right->addLayout(decorativeRow());
    right->addWidget(raisedPanel(45));
    right->addLayout(decorativeRow());
    right->addLayout(decorativeRow());

    // Takes the panel as its parent and so becomes its layout at once; no setLayout call is
    // needed. The widgets already have the panel or a child of it as parent.
    auto *columns = new QHBoxLayout(panel);
    columns->setSpacing(20);
    columns->addLayout(left);
    columns->addLayout(right);
    columns->addLayout(box<QHBoxLayout>(16, false));
    // The finished panel is a widget, so this picks the QWidget overload, unlike the other
    // builders, which pass a layout.
    addFamilyPart(panel);
}
