// The floor of the outside keystroke figure: a bare Qt window of the main window's size
// holding one focused QLineEdit, started and typed into the same way as the program.

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("line edit probe"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setText(QStringLiteral("A task title of an ordinary length"));
    layout->addWidget(field);
    layout->addStretch();
    window.resize(1100, 720);
    window.show();
    field->setFocus();
    return QApplication::exec();
}
