#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quillbox {

// A rectangle of an image, in pixels from its top left corner.
struct BlackoutBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const BlackoutBox&) const = default;
};

// One rule of a black-out file: the layout it is for (an empty text or an absent number
// matches any) and the boxes that hold burned-in text in that layout.
struct BlackoutRule {
    QString name;  // the section title
    int line = 0;  // where the section starts, for messages
    QString modality;
    QString manufacturer;
    QString modelName;
    QString sopClassUid;
    std::optional<int> rows;
    std::optional<int> columns;
    std::vector<BlackoutBox> boxes;
};

// What a rule is matched against, read from an image's header.
struct ImageLayout {
    QString modality;
    QString manufacturer;
    QString modelName;
    QString sopClassUid;
    int rows = 0;
    int columns = 0;

    // "US, Acme, Sono 5, 480 rows x 640 columns, 1.2.840...": for the person who writes the
    // rule the image lacks.
    QString describe() const;
};

// The black-out rules of a site or station, read from a text file of sections:
//
//     [Acme Sono 5, full screen]
//     Modality = US
//     Manufacturer = Acme
//     ManufacturerModelName = Sono 5
//     Rows = 480
//     Columns = 640
//     SOPClassUID = 1.2.840.10008.5.1.4.1.1.6.1
//     Box = 0, 0, 640, 48
//
// Box is x, y, width, height (several Box lines per rule); every other key is optional and
// compared without regard to letter case or padding. Lines starting with # or ; are
// comments. A file with any line it does not understand holds no rules but its error: an
// image is never cleaned by half a rule.
class BlackoutRules {
  public:
    // A missing file gives no rules and no error; an unreadable one gives its error.
    static BlackoutRules load(const QString& path);
    static BlackoutRules parse(const QString& text, const QString& origin);

    // The first rule that fits, or nullptr.
    const BlackoutRule* match(const ImageLayout& layout) const;

    const std::vector<BlackoutRule>& rules() const { return rules_; }
    // "FILE line N: why", when the file cannot be used.
    const std::optional<QString>& error() const { return error_; }
    const QString& origin() const { return origin_; }

  private:
    std::vector<BlackoutRule> rules_;
    std::optional<QString> error_;
    QString origin_;
};

}  // namespace quillbox
