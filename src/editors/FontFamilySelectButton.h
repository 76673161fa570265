#pragma once

#include <QIcon>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QMenu;

// Button for choosing a key title's font family. Also registers the fonts
// compiled into the resources and names the application's default family.
class FontFamilySelectButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FontFamilySelectButton(QWidget *parent = nullptr);
    ~FontFamilySelectButton() override;

    // Registers the resource fonts in their fixed order (the Japanese face
    // only for the brand that uses it, last, as its default); a path whose
    // file does not load adds nothing.
    static void initExternalFont();
    // First family of the default font; the application font's family when
    // the default font did not register.
    static QString getDefaultFontFamilyName();
    static int getDefaultFontID();

    // Rebuilds the menu from the family list and opens it below the button.
    void refreshMenuBar();

    QMenu *menu() const { return m_menu; }

    // (font id, family) of every registered font, most recently registered first.
    static QList<QPair<int, QString>> externalFonts;
    static int defaultFontID;

signals:
    void selectFontFamily(QString fontFamily);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[maybe_unused]] QWidget *m_parent = nullptr;
    QIcon m_checkIcon;
    QString m_currentFamily;
    QMenu *m_menu = nullptr;
    QStringList m_families;
};
