// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt Widgets program with a window: what any window of this toolkit costs
// to start. bench/startup.sh compares both programs' start-up with it.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("hello"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello, world"), &window));
    window.show();
    return app.exec();
}
