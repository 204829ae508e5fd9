#!/usr/bin/env python3
"""Writes the anonymizer's de-identification table, src/upload/DicomAnonymizerProfileTable.cpp
and src/upload/DicomAnonymizerProfileTableLaterGroups.cpp, from the DICOM standard's attribute
confidentiality table (PS3.15 Table E.1-1) as JSON.

    tools/generate_profile_table.py TABLE.json [OUTPUT.cpp]

OUTPUT.cpp gets the options and the attributes of the groups below 0040 (file meta,
identification, patient, clinical trial, acquisition, study and series); OUTPUTLaterGroups.cpp
beside it the attributes from group 0040 on (procedures, scheduling, workflow and the rest).

TABLE.json holds {"heads": [...], "rows": [[...], ...]}: one row per attribute with its name,
its tag, the Basic profile's action and one column per profile option. Both the table used
(tools/reference/) and the generated file are committed, and a test regenerates the file and
compares. With the table of a newer edition, one run brings the program up to date: the
script stops with a message when a row or a chosen tag no longer fits.
"""
import json
import pathlib
import re
import sys

# The attributes that identify the patient directly: the patient's names, identifiers,
# addresses, telephone and telecom details, birth and mother's birth names, medical record
# locator, insurance, photographs, and the people and places that lead to the patient. The
# anonymizer removes or empties these at every depth even without a profile. Traits that do
# not name the patient (sex, age, size, occupation, ethnic group) stay, as does the issuer of
# the patient ID, which names the issuing institution. Patient's Name and Patient ID are here
# for their copies inside sequences: at the top level the anonymizer writes its own derived
# values over them.
DIRECT_IDENTIFIERS = {
    "(0010,0010)",  # Patient's Name
    "(0010,0020)",  # Patient ID
    "(0010,1000)",  # Other Patient IDs
    "(0010,1001)",  # Other Patient Names
    "(0010,1002)",  # Other Patient IDs Sequence
    "(0010,1005)",  # Patient's Birth Name
    "(0010,1040)",  # Patient's Address
    "(0010,1050)",  # Insurance Plan Identification
    "(0010,0050)",  # Patient's Insurance Plan Code Sequence
    "(0010,1060)",  # Patient's Mother's Birth Name
    "(0010,1090)",  # Medical Record Locator
    "(0010,1100)",  # Referenced Patient Photo Sequence
    "(0010,2154)",  # Patient's Telephone Numbers
    "(0010,2155)",  # Patient's Telecom Information
    "(0010,2297)",  # Responsible Person
    "(0038,0004)",  # Referenced Patient Alias Sequence
    "(0038,0010)",  # Admission ID
    "(0038,0060)",  # Service Episode ID
    "(0038,0400)",  # Patient's Institution Residence
    "(0038,001E)",  # Scheduled Patient Institution Residence
}

# The profile options the program offers: those whose column only keeps ("K") what the Basic
# profile would take. A row the option would clean ("C") gets the Basic action, since the
# program cleans no text: it takes more away, never less. Options that only clean (the
# modified dates, descriptors, structured content, graphics, safe private attributes) are
# not offered. Column head prefix, setting name, code of CID 7050 and its meaning.
OPTIONS = [
    ("Rtn. UIDs", "RetainUIDs", "113110", "Retain UIDs Option"),
    ("Rtn. Dev. Id.", "RetainDeviceIdentity", "113109", "Retain Device Identity Option"),
    ("Rtn. Inst. Id.", "RetainInstitutionIdentity", "113112",
     "Retain Institution Identity Option"),
    ("Rtn. Pat. Chars.", "RetainPatientCharacteristics", "113108",
     "Retain Patient Characteristics Option"),
    ("Rtn. Long. Full Dates", "RetainLongitudinalFullDates", "113106",
     "Retain Longitudinal Temporal Information Full Dates Option"),
]

ACTION_BITS = {"X": "kRemove", "Z": "kEmpty", "D": "kDummy", "U": "kReplaceUid",
               "U*": "kReplaceUid"}


def fail(message):
    print(f"generate_profile_table: {message}", file=sys.stderr)
    sys.exit(1)


def column(heads, prefix):
    matches = [i for i, head in enumerate(heads) if head.startswith(prefix)]
    if len(matches) != 1:
        fail(f"expected one column starting with {prefix!r}, found {len(matches)}")
    return matches[0]


def parse_tag(text):
    """(group, element, group mask, element mask), or None for the private-attributes row."""
    if text.startswith("(gggg,eeee)") and "odd" in text:
        return None  # private attributes: always removed, at every depth
    match = re.fullmatch(r"\(([0-9A-Fx]{4}),([0-9A-Fx]{4})\)", text)
    if not match:
        fail(f"cannot read the tag {text!r}")

    def part(hex_text):
        value = int(hex_text.replace("x", "0"), 16)
        mask = int("".join("0" if c == "x" else "F" for c in hex_text), 16)
        return value, mask

    group, group_mask = part(match.group(1))
    element, element_mask = part(match.group(2))
    return group, element, group_mask, element_mask


def parse_action(text, where):
    tokens = text.split("/")
    if not text or any(token not in ACTION_BITS for token in tokens):
        fail(f"unknown Basic profile action {text!r} for {where}")
    return " | ".join(dict.fromkeys(ACTION_BITS[token] for token in tokens))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    source = pathlib.Path(sys.argv[1])
    root = pathlib.Path(__file__).resolve().parent.parent
    output = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else (
        root / "src" / "upload" / "DicomAnonymizerProfileTable.cpp")

    table = json.loads(source.read_text(encoding="utf-8"))
    heads = table["heads"]
    name_col = column(heads, "Attribute Name")
    tag_col = column(heads, "Tag")
    basic_col = column(heads, "Basic Prof")
    option_cols = [column(heads, option[0]) for option in OPTIONS]
    edition = re.search(r"(\d{4}[a-z])", source.name)
    edition = edition.group(1) if edition else "of unknown edition"

    rules = []
    seen_direct = set()
    by_tag = {}
    for row in table["rows"]:
        name, tag_text = row[name_col].strip(), row[tag_col].strip()
        tag = parse_tag(tag_text)
        if tag is None:
            continue
        action = parse_action(row[basic_col].strip(), f"{tag_text} {name}")
        retained = {OPTIONS[i][1] for i, col in enumerate(option_cols) if row[col].strip() == "K"}
        # The table lists a few tags twice, once kept and once cleaned by an option: the
        # program keeps only what every row of the tag keeps.
        if tag in by_tag:
            earlier = rules[by_tag[tag]]
            if earlier[1] != action:
                fail(f"{tag_text} {name} is listed twice with different Basic actions")
            earlier[2].intersection_update(retained)
            continue
        by_tag[tag] = len(rules)
        direct = tag_text in DIRECT_IDENTIFIERS
        if direct:
            seen_direct.add(tag_text)
            if "kRemove" not in action and "kEmpty" not in action:
                fail(f"{tag_text} {name} is chosen as a direct identifier, but the Basic "
                     "profile neither removes nor empties it")
        rules.append((tag, action, retained, direct, name))

    def option_bits(names):
        bits = [f"kOption{option[1]}" for option in OPTIONS if option[1] in names]
        return " | ".join(bits) if bits else "0"

    rules = [(tag, action, option_bits(retained), direct, name)
             for tag, action, retained, direct, name in rules]

    missing = DIRECT_IDENTIFIERS - seen_direct
    if missing:
        fail("direct identifiers not in the table: " + ", ".join(sorted(missing)))
    rules.sort(key=lambda rule: (rule[0][0], rule[0][1]))

    later = [rule for rule in rules if rule[0][0] >= LATER_GROUPS]
    earlier = rules[:len(rules) - len(later)]
    header = generated_header(edition, len(rules))
    lines = header + [
        "#include <algorithm>",
        "#include <array>",
        "",
        "namespace quillbox {",
        "",
        f"extern const std::array<ProfileRule, {len(later)}> kProfileRulesLaterGroups;",
        "",
        "namespace {",
        "",
        "// bit, setting name, code (CID 7050), code meaning",
        f"constexpr std::array<ProfileOption, {len(OPTIONS)}> kOptions = {{{{",
    ]
    for _, option_name, code, meaning in OPTIONS:
        lines.append(f"    {{kOption{option_name}, {c_string(option_name)}, {c_string(code)}, "
                     f"{c_string(meaning)}}},")
    lines += [
        "}};",
        "",
        f"// The groups below {LATER_GROUPS:04X}; kProfileRulesLaterGroups holds the rest.",
        RULE_COLUMNS,
        f"constexpr std::array<ProfileRule, {len(earlier)}> kRulesEarlierGroups = {{{{",
    ]
    lines += rule_lines(earlier)
    lines += [
        "}};",
        "",
        "}  // namespace",
        "",
        "std::span<const ProfileRule> profileRules() {",
        "    // One table sorted by tag, joined once from the two halves.",
        f"    static const std::array<ProfileRule, {len(rules)}> rules = [] {{",
        f"        std::array<ProfileRule, {len(rules)}> all{{}};",
        "        const auto next = std::copy(kRulesEarlierGroups.begin(), kRulesEarlierGroups.end(),",
        "                                    all.begin());",
        "        std::copy(kProfileRulesLaterGroups.begin(), kProfileRulesLaterGroups.end(), next);",
        "        return all;",
        "    }();",
        "    return rules;",
        "}",
        "",
        "std::span<const ProfileOption> profileOptions() {",
        "    return kOptions;",
        "}",
        "",
        "const char* profileTableEdition() {",
        f"    return {c_string(edition)};",
        "}",
        "",
        "}  // namespace quillbox",
        "",
    ]
    later_lines = header + [
        "#include <array>",
        "",
        "namespace quillbox {",
        "",
        f"extern const std::array<ProfileRule, {len(later)}> kProfileRulesLaterGroups;",
        "",
        f"// The groups from {LATER_GROUPS:04X} on, joined to the earlier ones by profileRules().",
        RULE_COLUMNS,
        f"const std::array<ProfileRule, {len(later)}> kProfileRulesLaterGroups = {{{{",
    ]
    later_lines += rule_lines(later)
    later_lines += [
        "}};",
        "",
        "}  // namespace quillbox",
        "",
    ]
    later_output = output.with_name(output.stem + "LaterGroups" + output.suffix)
    output.write_text("\n".join(lines), encoding="utf-8")
    later_output.write_text("\n".join(later_lines), encoding="utf-8")
    print(f"{output}, {later_output.name}: {len(rules)} rules ({len(earlier)} + {len(later)}), "
          f"{len(seen_direct)} directly identifying")


# The first group of the second file: groups below it describe the patient, the study and
# its acquisition, groups from it on the procedures and workflow around them.
LATER_GROUPS = 0x0040

RULE_COLUMNS = ("// group, element, group mask, element mask, Basic profile action, options that "
                "keep\n// it, directly identifying, name")


def generated_header(edition, rule_count):
    return [
        "// Generated by tools/generate_profile_table.py from the DICOM standard's attribute",
        f"// confidentiality table (PS3.15 Table E.1-1, edition {edition}, {rule_count} rows"
        " besides",
        "// the private attributes). Do not edit by hand: run the script on a newer table.",
        "// clang-format off",
        '#include "upload/DicomAnonymizerProfile.h"',
        "",
    ]


def rule_lines(rules):
    lines = []
    for (group, element, group_mask, element_mask), action, retained, direct, name in rules:
        lines.append(
            f"    {{0x{group:04X}, 0x{element:04X}, 0x{group_mask:04X}, 0x{element_mask:04X}, "
            f"{action}, {retained}, {'true' if direct else 'false'}, "
            f"{c_string(name)}}},")
    return lines


if __name__ == "__main__":
    main()
