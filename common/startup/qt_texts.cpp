// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool LoadQtChineseTexts(const QString& folder) {
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    // One exact file, one look-up: the locale-driven search would try names for each UI
    // language, the plain one other suffixes and shorter names, and qt_zh_CN would pull in
    // the catalogues of modules neither program uses.
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_zh_CN.qm"), from, QStringLiteral(""), QStringLiteral("")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}
