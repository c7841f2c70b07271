#include "app/ui/application_setup.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QStyleFactory>

#include <clocale>

namespace pelvor {

void ConfigureApplication(QApplication& application) {
    // Qt takes the user's whole locale when it starts; number texts stay "1.5" (files and
    // registry values are read and written with them).
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::C));

    application.setStyle(QStyleFactory::create("Fusion"));
    QFile style(":/pelvor/pelvor.qss");
    if (style.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(style.readAll()));
}

} // namespace pelvor
