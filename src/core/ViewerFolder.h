#pragma once

#include <QString>

namespace quillbox {

// The one place that knows the image viewer's files: every other part asks here for a path.
// The folder is the "Database Path" setting; an empty folder means there is no viewer.
class ViewerFolder {
  public:
    explicit ViewerFolder(QString folder);

    const QString& folder() const { return folder_; }
    bool isSet() const { return !folder_.isEmpty(); }

    QString program() const;       // "Viewer.exe"
    QString database() const;      // "Viewer.mdb"
    QString settingsFile() const;  // "Viewer2.ini"
    QString imagesFolder() const;  // "Images"
    // The stored image of one catalogue row: "Images/<ImageUID>.dcm".
    QString imageFile(const QString& imageUid) const;

  private:
    QString file(const char* name) const;
    QString folder_;
};

// Names in the viewer's settings file.
inline constexpr const char* kViewerSettingsFile = "Viewer2.ini";
inline constexpr const char* kListenPortSection = "general_scp";
inline constexpr const char* kListenPortKey = "listenport";
inline constexpr const char* kLocalAetSection = "query_scu";
inline constexpr const char* kLocalAetKey = "q_localAET";

// The catalogue query of the image browser and the columns it relies on, in order.
inline constexpr const char* kCatalogueQuery =
    "select * from VIEW_Images order by PatNachname, StudyUID";
inline constexpr const char* kCatalogueColumns[] = {
    "PatNachname", "PatVorname", "PATID1",   "StudyUID",  "StudyDescription", "ImageUID",
    "StudyDate",   "StudyTime",  "Modality", "ImageRows", "ImageCols"};

}  // namespace quillbox
