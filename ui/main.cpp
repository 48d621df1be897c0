#include "app/VantrellFileEraserApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    theApp();
    return 0;
}
