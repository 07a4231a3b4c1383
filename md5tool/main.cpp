#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("文件MD5计算工具 1.0"));
    w.show();
    return app.exec();
}
