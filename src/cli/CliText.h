#pragma once

#include <QCoreApplication>

namespace quillbox {

// The command line's texts for the person (help, complaints, prompts), in the person's language.
// Lines that scripts read ("fetched ", "source -> copy", key=value) are never looked up here.
struct CliText {
    Q_DECLARE_TR_FUNCTIONS(CliText)
};

}  // namespace quillbox
