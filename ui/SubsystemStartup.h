#pragma once
// The start-up steps of the subsystems below the windows, as the application object takes them:
// the record store (made on the first connection attempt, held in AppServices), the cloud account
// (the start-up login's reply "Success" sets its m_bCloudSession) and the trace catalogue (the
// step that starts its build).

struct StartupServices;

void InstallRecordStoreStartupServices(StartupServices& services);
void InstallCloudStartupServices(StartupServices& services);
void InstallTraceStartupServices(StartupServices& services);
