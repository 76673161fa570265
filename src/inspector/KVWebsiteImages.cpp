#include "inspector/KVWebsiteImages.h"

#include <QHash>

QString KVWebsiteImages::imageFor(const QString &typed)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("www.baidu.com"), QStringLiteral("Images/btn_website_baidu")},
        {QStringLiteral("www.gemini.google.com"), QStringLiteral("Images/btn_website_gemini")},
        {QStringLiteral("www.chatgpt.com"), QStringLiteral("Images/btn_website_chatgpt")},
        {QStringLiteral("www.doubao.com"), QStringLiteral("Images/btn_website_doubao")},
        {QStringLiteral("www.deepseek.com"), QStringLiteral("Images/btn_website_deepseek")},
        {QStringLiteral("www.anthropic.com"), QStringLiteral("Images/btn_website_anthr")},
    };
    return table.value(typed);
}
