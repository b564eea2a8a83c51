/*
 * Function-local statics give one shared instance of each, created on first call.
 */
#include "framework/app_command_ids.h"

AppCommandServices& GetAppCommandServices()
{
    static AppCommandServices services;
    return services;
}

NewDocumentHandOver& GetNewDocumentHandOver()
{
    static NewDocumentHandOver values;
    return values;
}
