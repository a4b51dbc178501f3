// Renders the settings window to a PNG without a display:
//   QT_QPA_PLATFORM=offscreen window-screenshot OUT.png [W0 W1 W2 W3 W4 W5 [ID]]
// With six hexadecimal words, the window is shown as after a read of them
// (and of the board identification ID).

#include "register/tmc_register.h"
#include "ui/form1.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2 && args.size() != 2 + DATA_PAKETS && args.size() != 3 + DATA_PAKETS) {
        std::fprintf(stderr, "usage: %s OUT.png [W0 W1 W2 W3 W4 W5 [ID]]\n", qPrintable(args.value(0)));
        return 2;
    }
    TForm1 form;
    form.show();
    if (args.size() > 2) {
        for (int i = 0; i < DATA_PAKETS; ++i) {
            bool ok = false;
            form.TMP_TMC_REGISTER[i] = static_cast<int32_t>(args[2 + i].toUInt(&ok, 16));
            if (!ok) {
                std::fprintf(stderr, "not a hexadecimal word: %s\n", qPrintable(args[2 + i]));
                return 2;
            }
        }
        form.ApplyReadImage();
        if (args.size() == 3 + DATA_PAKETS)
            form.Edit1->setText(args.last());
    }
    QApplication::processEvents();
    if (!form.grab().save(args[1])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
