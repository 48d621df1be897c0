/*
 * Gives the run recorder two callbacks into the application object, one that collects its inputs
 * and one that hands back a signature. Both hold app by reference, so app must outlive the
 * returned links.
 */
#include "ui/AppRunRecorder.h"

#include "app/VantrellFileEraserApp.h"
#include "records/ErasureDatabase.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"

DatabaseRunRecorder::ProgramLinks AppRecorderLinks(CVantrellFileEraserApp& app)
{
    DatabaseRunRecorder::ProgramLinks links;
    links.takeSources = [&app] {
        DatabaseRunRecorder::RunSources sources;
        sources.db = appServices().db;
        sources.account.strApiUrl = app.m_strCloudApiUrl;
        sources.account.strUserId = app.m_strCloudUserId;
        // The recorder receives the result of ScrambleText, not the field's own text.
        sources.account.strScrambledPassword = app.ScrambleText(app.m_strCloudPassword);
        sources.language = InterfaceTexts().language;
        return sources;
    };
    links.keepSignature = [&app](const DigitalSignature::Signature& signature) {
        app.CurrentDigitalSignature = signature.strHex;
        app.CurrentDigitalSignatureBase64 = signature.strBase64;
    };
    return links;
}
