/*
 * Makes the set on first call, after the application object, since statics end in reverse order.
 */
#include "ui/AppServices.h"

#include "app/VantrellFileEraserApp.h"

AppServices& appServices()
{
    theApp();
    static AppServices services;
    return services;
}
