/*
 * Builds the controls that ask for a file-name pattern and a search folder and passes both to the
 * application object. OnBrowseSearchFolder stores a chosen folder there at once; OnSearch stores
 * the pattern and then checks both stored values. When neither is empty, finished ends the run;
 * otherwise a message names what is missing and the page stays open.
 */
#include "ui/settings/SearchPage.h"

#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/InterfaceLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SearchPage::SearchPage(CVantrellFileEraserApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("searchPage"));

    auto* patternLabel = new QLabel(LoadStringCurrent(ids::kFileName) + QLatin1Char(':'), this);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("ctl375"));
    patternLabel->setBuddy(m_pattern);

    auto* folderLabel = new QLabel(LoadStringCurrent(ids::kSearchLocation) + QLatin1Char(':'), this);
    // The folder of an earlier search is shown again, while the pattern field starts empty.
    m_folder = new QLineEdit(m_app.m_strSearchFolder, this);
    m_folder->setObjectName(QStringLiteral("ctl376"));
    // The user cannot type here, so the field does not drift from the folder in m_app that
    // OnSearch checks.
    m_folder->setEnabled(false);

    m_browse = new QPushButton(LoadStringCurrent(ids::kSearchBrowse), this);
    m_browse->setObjectName(QStringLiteral("ctl373"));
    m_browse->setMinimumWidth(90);
    m_search = new QPushButton(LoadStringCurrent(ids::kSearchButton), this);
    m_search->setObjectName(QStringLiteral("ctl374"));
    m_search->setMinimumWidth(90);
    connect(m_browse, &QPushButton::clicked, this, &SearchPage::OnBrowseSearchFolder);
    connect(m_search, &QPushButton::clicked, this, &SearchPage::OnSearch);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    grid->addWidget(patternLabel, 0, 0);
    grid->addWidget(m_pattern, 0, 1, 1, 2);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 90);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_search);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);
}

QString SearchPage::title()
{
    QString s = LoadStringCurrent(ids::kSearchAndErase);
    // The text doubles its ampersand, as button and menu captions need; the title takes a single
    // one, so "A && B" becomes "A & B".
    s.replace(QLatin1String("&&"), QLatin1String("&"));
    return s;
}

void SearchPage::OnBrowseSearchFolder()
{
    QString picked;
    if (!BrowseForFolder(&picked, InterfaceTexts()) || picked.isEmpty())
        return;   // cancelled: nothing changes
    m_lastBrowsed = picked;
    m_app.m_strSearchFolder = picked;
    if (!m_lastBrowsed.isEmpty())
        m_folder->setText(m_app.m_strSearchFolder);
}

void SearchPage::OnSearch()
{
    // Stored before the checks, so a refused Search also replaces the earlier pattern, with an
    // empty one if the field is empty.
    m_app.m_strSearchPattern = m_pattern->text();
    const bool noPattern = m_app.m_strSearchPattern.isEmpty();
    const bool noFolder = m_app.m_strSearchFolder.isEmpty();
    int textId = 0;
    // Both missing is tested first, or the pattern branch would hide the missing folder. With
    // "*.tmp" and no folder, textId becomes kSearchNeedFolder; with both given it stays 0 and the
    // page finishes.
    if (noPattern && noFolder)
        textId = ids::kSearchNeedBoth;
    else if (noPattern)
        textId = ids::kSearchNeedPattern;
    else if (noFolder)
        textId = ids::kSearchNeedFolder;
    if (textId != 0) {
        ShowMessage(title(), QString(), LoadStringCurrent(textId), MB_ICON_INFORMATION, MB_LAYOUT_OK);
        return;
    }
    emit finished(kResultSearch);
}
