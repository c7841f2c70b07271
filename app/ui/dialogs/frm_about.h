// The about box: the product's name and version, the file versions of this program and of
// the programs the family key names (burn engine, settings and erase programs) or that they
// are not configured, those of the media libraries, and the notices of the libraries this
// build contains.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTextBrowser;
class QTreeWidget;

namespace pelvor {

class TFrm_About : public QDialog {
public:
    // A file's version text; false when it has none.
    using TVersionReader = std::function<bool(const std::string& File, std::string& Text)>;
    // The version the media layer's binding reports for a library ("libavcodec"); nothing
    // while no binding reports.
    using TLibraryVersion = std::function<std::optional<std::string>(const std::string& Library)>;

    explicit TFrm_About(QWidget* parent = nullptr);

    void SetVersionReader(TVersionReader Reader) { FReadVersion = std::move(Reader); }
    void SetLibraryVersion(TLibraryVersion Source) { FLibraryVersion = std::move(Source); }

    // Fills the name and the version list again (every showing does).
    void Refresh();

    QTreeWidget* VersionList() const { return FVersions; }
    QLabel* NameLabel() const { return FName; }
    QTextBrowser* Notices() const { return FNotices; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void AddRow(const std::string& File, const std::string& Version);
    std::string FileVersion(const std::string& Path) const;

    TVersionReader FReadVersion;
    TLibraryVersion FLibraryVersion;
    QLabel* FName;
    QTreeWidget* FVersions;
    QTextBrowser* FNotices;
};

} // namespace pelvor
