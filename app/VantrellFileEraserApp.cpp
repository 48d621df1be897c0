#include "app/VantrellFileEraserApp.h"

CVantrellFileEraserApp::CVantrellFileEraserApp() = default;
CVantrellFileEraserApp::~CVantrellFileEraserApp() = default;

CVantrellFileEraserApp& theApp()
{
    static CVantrellFileEraserApp app;
    return app;
}
