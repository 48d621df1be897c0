#pragma once
// The windowed half of start-up: the message box, the screen facts, the first-run database page,
// the second-copy message and the main window, registered as start-up services.

struct StartupServices;

void InstallUiStartupServices(StartupServices& services);

// True on a platform without a screen to show windows on (offscreen, minimal).
bool IsHeadlessPlatform();

// The whole program: construction, start-up, shutdown. Returns the process's exit status.
int RunVantrellApplication();
