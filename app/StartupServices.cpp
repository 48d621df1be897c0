/*
 * Creates the shared services on first call and returns them by reference.
 */
#include "app/StartupServices.h"

StartupServices& startupServices()
{
    static StartupServices services;
    return services;
}
