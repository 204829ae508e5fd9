/*
 * Parses a text of [name] sections with key = value lines into black-out rules, then picks the
 * first rule that fits an image's header values. The helpers throw RuleFault at the first line
 * they reject. parse catches that fault and keeps only its message, so a file is used whole or not
 * at all. load treats a missing file as an empty rule set.
 */
#include "upload/BlackoutRules.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/TextFile.h"

namespace quillbox {
namespace {

// Thrown while a file is read: its line and the reason.
struct RuleFault {
    int line;
    QString why;
};

// Trims the text and parses a decimal int. A negative number always fails, and zero fails only
// when zeroAllowed is false, so "0" is accepted for x but refused as a width.
int positiveNumber(const QString& text, int line, bool zeroAllowed) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || (value == 0 && !zeroAllowed)) {
        throw RuleFault{line, QStringLiteral("\"%1\" is not a %2 whole number")
                                  .arg(text.trimmed(), zeroAllowed ? QStringLiteral("non-negative")
                                                                   : QStringLiteral("positive"))};
    }
    return value;
}

BlackoutBox parseBox(const QString& value, int line) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Commas and whitespace both separate, and empty pieces are dropped, so "0, 0 640,48" gives
    // four parts.
    const QStringList parts = value.split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        throw RuleFault{line, QStringLiteral("Box needs x, y, width and height")};
    }
    return BlackoutBox{
        positiveNumber(parts.at(0), line, true), positiveNumber(parts.at(1), line, true),
        positiveNumber(parts.at(2), line, false), positiveNumber(parts.at(3), line, false)};
}

// Key names match in any letter case. Each Box line adds one more box, while a repeated other key
// keeps its last value.
void setKey(BlackoutRule& rule, const QString& key, const QString& value, int line) {
    const auto is = [&key](const char* name) {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("Box")) {
        rule.boxes.push_back(parseBox(value, line));
    } else if (is("Modality")) {
        rule.modality = value;
    } else if (is("Manufacturer")) {
        rule.manufacturer = value;
    } else if (is("ManufacturerModelName")) {
        rule.modelName = value;
    } else if (is("SOPClassUID")) {
        rule.sopClassUid = value;
    } else if (is("Rows")) {
        rule.rows = positiveNumber(value, line, false);
    } else if (is("Columns")) {
        rule.columns = positiveNumber(value, line, false);
    } else {
        throw RuleFault{line, QStringLiteral("unknown key \"%1\"").arg(key)};
    }
}

// Called for the previous section when the next one starts, and for the last section at the end of
// the text. The error names the section's own line, not the line being read.
void requireBoxes(const BlackoutRule& rule) {
    if (rule.boxes.empty()) {
        throw RuleFault{rule.line, QStringLiteral("rule [%1] has no Box").arg(rule.name)};
    }
}

std::vector<BlackoutRule> parseRules(const QString& text) {
    std::vector<BlackoutRule> rules;
    const QStringList lines = splitTextLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString line = lines.at(i).trimmed();
        // Only lines that begin with # or ; after trimming are comments; a ; later in a line stays
        // part of its value.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // "[]" fails the size check; the text between the brackets is trimmed into the rule's
            // name.
            if (!line.endsWith(u']') || line.size() < 3) {
                throw RuleFault{number, QStringLiteral("a section title is [name]")};
            }
            if (!rules.empty()) {
                requireBoxes(rules.back());
            }
            BlackoutRule rule;
            rule.name = line.mid(1, line.size() - 2).trimmed();
            rule.line = number;
            rules.push_back(std::move(rule));
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // -1 means there is no '=' and 0 means an empty key. Only the first '=' splits the line,
        // so a value may itself contain '='.
        if (equals <= 0) {
            throw RuleFault{number, QStringLiteral("expected key = value")};
        }
        if (rules.empty()) {
            throw RuleFault{number, QStringLiteral("a key before the first [rule]")};
        }
        setKey(rules.back(), line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), number);
    }
    if (!rules.empty()) {
        requireBoxes(rules.back());
    }
    return rules;
}

// An unset rule field matches any value. The image's value is trimmed here; the rule's value was
// trimmed when parsed.
bool textFits(const QString& wanted, const QString& actual) {
    return wanted.isEmpty() || wanted.compare(actual.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString ImageLayout::describe() const {
    // Blank fields print as "-", so the description always shows all six keys.
    const auto orNone = [](const QString& text) {
        return text.trimmed().isEmpty() ? QStringLiteral("-") : text.trimmed();
    };
    return QStringLiteral(
               "Modality %1, Manufacturer %2, ManufacturerModelName %3, Rows %4, "
               "Columns %5, SOPClassUID %6")
        .arg(orNone(modality), orNone(manufacturer), orNone(modelName))
        .arg(rows)
        .arg(columns)
        .arg(orNone(sopClassUid));
}

BlackoutRules BlackoutRules::parse(const QString& text, const QString& origin) {
    BlackoutRules result;
    result.origin_ = origin;
    // On a fault the assignment never happens, so rules_ stays empty and error_ reads "origin line
    // N: why".
    try {
        result.rules_ = parseRules(text);
    } catch (const RuleFault& fault) {
        result.error_ = QStringLiteral("%1 line %2: %3").arg(origin).arg(fault.line).arg(fault.why);
    }
    return result;
}

BlackoutRules BlackoutRules::load(const QString& path) {
    const TextFileRead read = readTextFileBytes(path);
    // A missing file is not an error; match then simply finds no rule.
    if (read.status == TextFileRead::Status::Missing) {
        BlackoutRules none;
        none.origin_ = path;
        return none;
    }
    if (read.status == TextFileRead::Status::Unreadable) {
        BlackoutRules broken;
        broken.origin_ = path;
        broken.error_ = path + QStringLiteral(": ") + read.failure;
        return broken;
    }
    const TextFileContent content = parseTextFile(read.bytes);
    // The lines are rejoined with '\n' so that parse can split and number them itself.
    return parse(content.lines.join(u'\n'), path);
}

const BlackoutRule* BlackoutRules::match(const ImageLayout& layout) const {
    if (error_) {
        return nullptr;
    }
    // File order decides and the first fit wins, so a specific rule must come before a general one
    // that also fits. A set Rows or Columns value must equal the image's value exactly.
    for (const BlackoutRule& rule : rules_) {
        if (textFits(rule.modality, layout.modality) &&
            textFits(rule.manufacturer, layout.manufacturer) &&
            textFits(rule.modelName, layout.modelName) &&
            textFits(rule.sopClassUid, layout.sopClassUid) &&
            (!rule.rows || *rule.rows == layout.rows) &&
            (!rule.columns || *rule.columns == layout.columns)) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace quillbox
