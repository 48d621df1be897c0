#pragma once
// The search page of the settings dialog: asks for the file-name pattern and the folder of the
// file search of the files page, and checks that both are given. The folder is taken over into
// the application as soon as it is chosen; the pattern only by Search.

#include <QWidget>

class CVantrellFileEraserApp;
class QLineEdit;
class QPushButton;

class SearchPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kResultSearch = 1;
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 200;

    explicit SearchPage(CVantrellFileEraserApp& app, QWidget* parent = nullptr);

    // The title of the page's frame.
    static QString title();

    QLineEdit* patternEdit() const { return m_pattern; }
    QLineEdit* folderEdit() const { return m_folder; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* searchButton() const { return m_search; }

    void OnBrowseSearchFolder();
    void OnSearch();

signals:
    // The page ends the dialog with this result.
    void finished(int result);

private:
    CVantrellFileEraserApp& m_app;
    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_search = nullptr;
    QString m_lastBrowsed;   // the folder chosen last with Browse
};
