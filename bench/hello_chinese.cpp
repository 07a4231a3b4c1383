// SPDX-License-Identifier: GPL-3.0-or-later
// A hello-world that shows what Kestrune's window shows at the least: its Chinese
// captions on labels and buttons, in the font its windows set (Tahoma, 8 pt, a sans
// face where Tahoma is missing, so fontconfig substitutes and Qt falls back per glyph
// to a CJK face), in a window of the same fixed size. bench/startup.sh compares both
// programs' start-up with it: what text like ours costs any program of this toolkit.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {
constexpr int Px(int twips) { return (twips + 7) / 15; }
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kestrune"));
    window.setFixedSize(Px(6855), Px(3690 + 300));
    struct Caption {
        const char* text;
        bool button;
        int x, y, w, h;
    };
    // clang-format off
    const Caption captions[] = {
        {"哈希值",         false,   60,   60, 1200,  195},
        {"MD5",            false,  240,  330,  315,  195},
        {"SHA1",           false,  240,  690,  390,  195},
        {"CRC32",          false,  240, 1050,  495,  195},
        {"计算文件哈希",   false,   60, 1620, 1500,  195},
        {"文    件",       false,  240, 1950,  720,  180},
        {"创建时间",       false,  240, 2310,  720,  180},
        {"修改时间",       false,  240, 2670,  720,  180},
        {"完成",           false, 6120, 3240,  360,  180},
        {"打开...",        true,    60, 3600,  975,  315},
        {"复制",           true,  1140, 3600,  975,  315},
        {"比较",           true,  2220, 3600,  975,  315},
        {"选项",           true,  3300, 3600,  975,  315},
        {"计算字符串>",    true,  4380, 3600, 1335,  315},
        {"关于",           true,  5820, 3600,  975,  315},
    };
    // clang-format on
    for (const Caption& c : captions) {
        QWidget* w = c.button ? static_cast<QWidget*>(new QPushButton(QString::fromUtf8(c.text), &window))
                              : new QLabel(QString::fromUtf8(c.text), &window);
        w->setGeometry(Px(c.x), Px(c.y), Px(c.w), Px(c.h));
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    window.setFont(font);
    for (QWidget* child : window.findChildren<QWidget*>()) child->setFont(font);
    window.show();
    return app.exec();
}
